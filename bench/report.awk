# The table of run.sh from the drivers' RESULT and TPUT lines.
$1 == "RESULT" { ns[$2, $3, $4] = $5; if (!(($3, $4) in seen)) { seen[$3, $4] = 1; rows[++n] = $3 SUBSEP $4 } }
$1 == "TPUT"   { tput[$2, $3, $4, $5] = $6; if (!(($3, $4) in tseen)) { tseen[$3, $4] = 1; trows[++tn] = $3 SUBSEP $4 } }
function fmt(x) { return x == "" ? "-" : sprintf("%.0f", x) }
END {
    printf "Single-thread latency (ns/op)\n"
    printf "%-10s %-20s %12s %12s %10s %14s\n", "module", "op", "C", "kryvel", "kryvel/C", "kryvel-C ns"
    for (i = 1; i <= n; i++) {
        split(rows[i], k, SUBSEP)
        c = ns["c", k[1], k[2]]; j = ns["kryvel", k[1], k[2]]
        ratio = (c > 0 && j != "") ? sprintf("%.2f", j / c) : "-"
        diff = (c != "" && j != "") ? sprintf("%.0f", j - c) : "-"
        printf "%-10s %-20s %12s %12s %10s %14s\n", k[1], k[2], fmt(c), fmt(j), ratio, diff
    }
    printf "\nThroughput (ops/s summed over threads, each on its own session)\n"
    printf "%-10s %-10s %-7s %14s %14s %9s\n", "module", "op", "driver", "1 thread", "8 threads", "scaling"
    for (i = 1; i <= tn; i++) {
        split(trows[i], k, SUBSEP)
        for (d = 1; d <= 2; d++) {
            drv = d == 1 ? "c" : "kryvel"
            one = tput[drv, k[1], k[2], 1]; eight = tput[drv, k[1], k[2], 8]
            sc = (one > 0 && eight != "") ? sprintf("%.2fx", eight / one) : "-"
            printf "%-10s %-10s %-7s %14s %14s %9s\n", k[1], k[2], drv, fmt(one), fmt(eight), sc
        }
    }
}
