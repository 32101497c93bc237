// The direct-C side of the benchmark: the operations of BenchDriver.java,
// made straight through the module's function list, so the difference is
// what the binding costs.
//
//   cbench MODULE NAME [--ops a,b] [--threads 1,8] [--tput-ops a,b]
//          [--warm MS] [--round MS] [--rounds N] [--tput-ms MS] [--smoke]
// The user PIN comes from BENCH_PIN (a token that needs no login: unset).
// Prints "RESULT c NAME OP NS" and "TPUT c NAME OP THREADS OPS_PER_S".
#include <p11-kit/pkcs11.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dlfcn.h>
#include <functional>
#include <map>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace {

// Set once in main, before any thread starts, and only read after that. Each PKCS#11 call past
// that point goes through this table, so no symbol lookup falls into a timed loop.
CK_FUNCTION_LIST_PTR fl = nullptr;
CK_SLOT_ID slot = 0;
// Handles of session objects (CKA_TOKEN is false in genKeys). PKCS#11 lets the application's other
// sessions use them, but they vanish when the session that made them closes, so main keeps its
// session open until the throughput runs are over.
CK_OBJECT_HANDLE rsaPub = 0, rsaPriv = 0, ecPriv = 0, aesKey = 0;
constexpr size_t mib = 1 << 20;
std::vector<CK_BYTE> in1m(mib);

// Callers with no PKCS#11 code to report pass 0, which is printed as 0x0.
[[noreturn]] void fail(const std::string& what, CK_RV rv) {
    fprintf(stderr, "cbench: %s: 0x%lx\n", what.c_str(), static_cast<unsigned long>(rv));
    exit(1);
}
// A failing call ends the whole process, so no printed figure contains failed operations.
void check(const char* what, CK_RV rv) {
    if (rv != CKR_OK) fail(what, rv);
}

// CK_ATTRIBUTE has a non-const pointer for input and output alike, hence the cast. Only the
// address is stored: the value must outlive the call that uses the template.
CK_ATTRIBUTE attr(CK_ATTRIBUTE_TYPE type, const void* value, CK_ULONG len) {
    return CK_ATTRIBUTE{type, const_cast<void*>(value), len};
}

// Templates take addresses, so even plain constants need storage here. CK_BBOOL is one byte, which
// is why the templates pass length 1 for these two.
CK_BBOOL yes = CK_TRUE, no = CK_FALSE;
CK_ULONG bits2048 = 2048, len32 = 32;
CK_OBJECT_CLASS dataClass = CKO_DATA;
CK_BYTE exponent[] = {1, 0, 1};
CK_BYTE p256[] = {0x06, 0x08, 0x2a, 0x86, 0x48, 0xce, 0x3d, 0x03, 0x01, 0x07};
// Each label has exactly 8 characters. Templates pass 8 and not sizeof, which would be 9 and would
// put the terminating zero into the label.
const char rsaLabel[] = "benchrsa", ecLabel[] = "bench_ec", aesLabel[] = "benchaes", objLabel[] = "benchobj";
const char application[] = "kryvel";
CK_BYTE value32[32] = {1, 2, 3};

// Everything an operation writes to. Each thread has its own Ctx, because a PKCS#11 session
// carries the state of a started digest, signature or search and cannot be shared by threads
// running these pairs of calls.
struct Ctx {
    CK_SESSION_HANDLE s = 0;
    CK_BYTE rnd[32], dig[64], sig[512], label[64];
    // Allocated with the Ctx, so the cost of getting 1 MiB stays outside the timed loops.
    std::vector<CK_BYTE> out1m = std::vector<CK_BYTE>(mib);
    CK_BYTE data64[64] = {};
    // Results are added up here so that they have a use.
    unsigned long sink = 0;
};

// PKCS#11 requires CKF_SERIAL_SESSION on every open. Login state belongs to the application, not
// to one session, so the login in main also covers the sessions that throughput opens later.
CK_SESSION_HANDLE openSession() {
    CK_SESSION_HANDLE s = 0;
    check("C_OpenSession", fl->C_OpenSession(slot, CKF_SERIAL_SESSION | CKF_RW_SESSION, nullptr, nullptr, &s));
    return s;
}

// Must run after the login, since the private keys are made with CKA_PRIVATE true. The counts
// passed to the generate calls have to match the array lengths by hand.
void genKeys(CK_SESSION_HANDLE s) {
    CK_MECHANISM rsaGen{CKM_RSA_PKCS_KEY_PAIR_GEN, nullptr, 0};
    CK_ATTRIBUTE rsaPubT[] = {attr(CKA_TOKEN, &no, 1), attr(CKA_VERIFY, &yes, 1),
                              attr(CKA_MODULUS_BITS, &bits2048, sizeof bits2048),
                              attr(CKA_PUBLIC_EXPONENT, exponent, sizeof exponent), attr(CKA_LABEL, rsaLabel, 8)};
    CK_ATTRIBUTE privT[] = {attr(CKA_TOKEN, &no, 1), attr(CKA_PRIVATE, &yes, 1), attr(CKA_SENSITIVE, &yes, 1),
                            attr(CKA_SIGN, &yes, 1), attr(CKA_LABEL, rsaLabel, 8)};
    check("RSA key pair", fl->C_GenerateKeyPair(s, &rsaGen, rsaPubT, 5, privT, 5, &rsaPub, &rsaPriv));
    CK_MECHANISM ecGen{CKM_EC_KEY_PAIR_GEN, nullptr, 0};
    CK_ATTRIBUTE ecPubT[] = {attr(CKA_TOKEN, &no, 1), attr(CKA_VERIFY, &yes, 1), attr(CKA_EC_PARAMS, p256, sizeof p256),
                             attr(CKA_LABEL, ecLabel, 8)};
    // The private template is reused for the EC pair; index 4 is its label, the only entry that
    // differs.
    privT[4] = attr(CKA_LABEL, ecLabel, 8);
    // Kept local because no operation reads the EC public key, while getattr8 needs the RSA one.
    CK_OBJECT_HANDLE ecPub = 0;
    check("EC key pair", fl->C_GenerateKeyPair(s, &ecGen, ecPubT, 4, privT, 5, &ecPub, &ecPriv));
    CK_MECHANISM aesGen{CKM_AES_KEY_GEN, nullptr, 0};
    CK_ATTRIBUTE aesT[] = {attr(CKA_TOKEN, &no, 1),   attr(CKA_SENSITIVE, &yes, 1),
                           attr(CKA_ENCRYPT, &yes, 1), attr(CKA_DECRYPT, &yes, 1),
                           attr(CKA_VALUE_LEN, &len32, sizeof len32), attr(CKA_LABEL, aesLabel, 8)};
    check("AES key", fl->C_GenerateKey(s, &aesGen, aesT, 6, &aesKey));
}

using Op = std::function<void(Ctx&)>;

// Turns a name from the command line into a callable that works only on the Ctx it is given, so
// the same Op can run on many threads. An unknown name ends the process with status 2.
Op opNamed(const std::string& name) {
    if (name == "random32") return [](Ctx& c) { check("C_GenerateRandom", fl->C_GenerateRandom(c.s, c.rnd, 32)); };
    if (name == "digest64") return [](Ctx& c) {
        CK_MECHANISM m{CKM_SHA256, nullptr, 0};
        check("C_DigestInit", fl->C_DigestInit(c.s, &m));
        // The length is capacity on the way in and bytes written on the way out, so it is set
        // afresh for every call.
        CK_ULONG n = sizeof c.dig;
        check("C_Digest", fl->C_Digest(c.s, c.data64, 64, c.dig, &n));
    };
    if (name == "getattr8") return [](Ctx& c) {  // both bindings ask twice: the length, then the value
        // With a null pValue the module only fills in ulValueLen. The second call then passes that
        // length back as the size of the buffer.
        CK_ATTRIBUTE a = attr(CKA_LABEL, nullptr, 0);
        check("C_GetAttributeValue", fl->C_GetAttributeValue(c.s, rsaPub, &a, 1));
        a.pValue = c.label;
        check("C_GetAttributeValue", fl->C_GetAttributeValue(c.s, rsaPub, &a, 1));
        c.sink += a.ulValueLen;
    };
    // All eight values have a fixed size, so one call with buffers is enough and no length query
    // is needed.
    if (name == "getattrs8") return [](Ctx& c) {
        CK_ULONG cls = 0, type = 0;
        CK_BBOOL b[6];
        CK_ATTRIBUTE t[] = {attr(CKA_CLASS, &cls, sizeof cls), attr(CKA_KEY_TYPE, &type, sizeof type),
                            attr(CKA_TOKEN, &b[0], 1),         attr(CKA_PRIVATE, &b[1], 1),
                            attr(CKA_SENSITIVE, &b[2], 1),     attr(CKA_SIGN, &b[3], 1),
                            attr(CKA_DECRYPT, &b[4], 1),       attr(CKA_MODIFIABLE, &b[5], 1)};
        check("C_GetAttributeValue", fl->C_GetAttributeValue(c.s, rsaPriv, t, 8));
    };
    if (name == "find") return [](Ctx& c) {
        CK_ATTRIBUTE t = attr(CKA_LABEL, aesLabel, 8);
        check("C_FindObjectsInit", fl->C_FindObjectsInit(c.s, &t, 1));
        CK_OBJECT_HANDLE h = 0;
        CK_ULONG n = 0;
        check("C_FindObjects", fl->C_FindObjects(c.s, &h, 1, &n));
        // Ends the search. Without it the next C_FindObjectsInit on this session would be refused,
        // as a search would still be active.
        check("C_FindObjectsFinal", fl->C_FindObjectsFinal(c.s));
        c.sink += n;
    };
    // Captures the address of the handle, not its value, so the handle is read at each call.
    // CKM_SHA256_RSA_PKCS hashes the 64 bytes itself, whereas CKM_ECDSA signs them as they come.
    auto signWith = [](CK_MECHANISM_TYPE type, const CK_OBJECT_HANDLE* key) {
        return [type, key](Ctx& c) {
            CK_MECHANISM m{type, nullptr, 0};
            check("C_SignInit", fl->C_SignInit(c.s, &m, *key));
            CK_ULONG n = sizeof c.sig;
            check("C_Sign", fl->C_Sign(c.s, c.data64, 64, c.sig, &n));
        };
    };
    if (name == "sign_rsa") return signWith(CKM_SHA256_RSA_PKCS, &rsaPriv);
    if (name == "sign_ec") return signWith(CKM_ECDSA, &ecPriv);
    if (name == "aescbc_1m") return [](Ctx& c) {
        CK_BYTE iv[16] = {};
        CK_MECHANISM m{CKM_AES_CBC, iv, sizeof iv};
        check("C_EncryptInit", fl->C_EncryptInit(c.s, &m, aesKey));
        // CKM_AES_CBC adds no padding: the input must be a multiple of 16 bytes and the output is
        // just as long. 1048576 is 65536 blocks of 16, so out1m fits exactly.
        CK_ULONG n = mib;
        check("C_Encrypt", fl->C_Encrypt(c.s, in1m.data(), mib, c.out1m.data(), &n));
    };
    // The object is destroyed in the same operation, so objects do not pile up over thousands of
    // rounds; the figure is the cost of both calls.
    if (name == "create6") return [](Ctx& c) {
        CK_ATTRIBUTE t[] = {attr(CKA_CLASS, &dataClass, sizeof dataClass), attr(CKA_TOKEN, &no, 1),
                            attr(CKA_PRIVATE, &no, 1), attr(CKA_LABEL, objLabel, 8),
                            attr(CKA_APPLICATION, application, 6), attr(CKA_VALUE, value32, sizeof value32)};
        CK_OBJECT_HANDLE h = 0;
        check("C_CreateObject", fl->C_CreateObject(c.s, t, 6, &h));
        check("C_DestroyObject", fl->C_DestroyObject(c.s, h));
    };
    if (name == "genkey") return [](Ctx& c) {
        CK_MECHANISM m{CKM_AES_KEY_GEN, nullptr, 0};
        // Has the label that find searches for, so the key must be gone again before the operation
        // ends.
        CK_ATTRIBUTE t[] = {attr(CKA_TOKEN, &no, 1), attr(CKA_ENCRYPT, &yes, 1),
                            attr(CKA_VALUE_LEN, &len32, sizeof len32), attr(CKA_LABEL, aesLabel, 8)};
        CK_OBJECT_HANDLE h = 0;
        check("C_GenerateKey", fl->C_GenerateKey(c.s, &m, t, 4, &h));
        check("C_DestroyObject", fl->C_DestroyObject(c.s, h));
    };
    fprintf(stderr, "cbench: unknown op %s\n", name.c_str());
    exit(2);
}

// Empty items are dropped: "1,,8" gives 1 and 8.
std::vector<std::string> split(const std::string& list) {
    std::vector<std::string> out;
    std::stringstream in(list);
    for (std::string item; std::getline(in, item, ',');) {
        if (!item.empty()) out.push_back(item);
    }
    return out;
}

using Clock = std::chrono::steady_clock;
double nanosSince(Clock::time_point t0) {
    return std::chrono::duration<double, std::nano>(Clock::now() - t0).count();
}

// Median ns/op over `rounds` rounds of about roundMs each, after warmMs.
double latency(const Op& op, Ctx& c, int warmMs, int roundMs, int rounds) {
    auto t0 = Clock::now();
    long it = 0;
    // Runs at least once even when warmMs is 0, so the estimate below has a count to work from.
    do {
        op(c);
        ++it;
    } while (nanosSince(t0) < warmMs * 1e6);
    // Scales the warm-up rate to one round: 60000 calls in 300 ms and a round of 100 ms give n =
    // 20000. The inner limit avoids a division by zero, the outer one keeps at least one call per
    // round.
    const long n = std::max(1L, static_cast<long>(it * (roundMs * 1e6) / std::max(1.0, nanosSince(t0))));
    std::vector<double> r;
    for (int k = 0; k < rounds; ++k) {
        // The clock is read only at the ends of a round, which spreads its own cost over n calls.
        auto a = Clock::now();
        for (long i = 0; i < n; ++i) op(c);
        r.push_back(nanosSince(a) / static_cast<double>(n));
    }
    std::sort(r.begin(), r.end());
    // With 5 rounds this is index 2, the middle one; with 4 it is also index 2, the higher of the
    // two middle values.
    return r[r.size() / 2];
}

// Ops per second summed over `threads` threads, each on its own session.
double throughput(const Op& op, int threads, int ms) {
    std::atomic<bool> stop{false};
    std::atomic<int> ready{0};
    // One slot per thread, written once after its loop and read by main only after the join, so
    // plain longs are enough.
    std::vector<long> counts(static_cast<size_t>(threads), 0);
    std::vector<std::thread> pool;
    for (int t = 0; t < threads; ++t) {
        pool.emplace_back([&, t] {
            Ctx c;
            c.s = openSession();
            // Three uncounted calls get first-use costs out of the way before the thread reports
            // ready. It then spins until all the others are ready too.
            for (int i = 0; i < 3; ++i) op(c);
            ready++;
            while (ready.load() < threads) std::this_thread::yield();
            long n = 0;
            // Relaxed order will do, because the flag hands over no other data; the counts become
            // visible through join.
            while (!stop.load(std::memory_order_relaxed)) {
                op(c);
                ++n;
            }
            counts[static_cast<size_t>(t)] = n;
            fl->C_CloseSession(c.s);
        });
    }
    while (ready.load() < threads) std::this_thread::yield();
    auto t0 = Clock::now();
    std::this_thread::sleep_for(std::chrono::milliseconds(ms));
    stop = true;
    for (auto& th : pool) th.join();
    // Taken after the joins, so an operation still running at the stop is in both the count and
    // the time.
    const double seconds = nanosSince(t0) / 1e9;
    long total = 0;
    for (long n : counts) total += n;
    return static_cast<double>(total) / seconds;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 3) {
        fprintf(stderr, "usage: cbench MODULE NAME [options]\n");
        return 2;
    }
    const char* path = argv[1];
    const std::string name = argv[2];
    // The keys double as the list of accepted options: the parser takes only names found here,
    // each followed by a value.
    std::map<std::string, std::string> opt = {{"--ops", "random32,digest64,getattr8,getattrs8,find,sign_rsa,sign_ec,"
                                                         "aescbc_1m,create6,genkey"},
                                              {"--threads", "1,8"}, {"--tput-ops", "random32,sign_rsa"},
                                              {"--warm", "300"}, {"--round", "100"}, {"--rounds", "5"},
                                              {"--tput-ms", "1000"}};
    bool smoke = false;
    for (int i = 3; i < argc; ++i) {
        std::string a = argv[i];
        if (a == "--smoke") {
            smoke = true;
        } else if (opt.count(a) != 0 && i + 1 < argc) {
            opt[a] = argv[++i];
        } else {
            fprintf(stderr, "cbench: unknown argument %s\n", a.c_str());
            return 2;
        }
    }
    // Applied after parsing, so --smoke wins over explicit times wherever it stands. The
    // operations and thread counts stay as chosen.
    if (smoke) opt["--warm"] = "0", opt["--round"] = "1", opt["--rounds"] = "1", opt["--tput-ms"] = "20";

    // RTLD_NOW binds all functions at load time, so no lazy binding shows up in the first timed
    // calls.
    void* lib = dlopen(path, RTLD_NOW);
    if (lib == nullptr) {
        fprintf(stderr, "cbench: %s\n", dlerror());
        return 1;
    }
    auto getList = reinterpret_cast<CK_C_GetFunctionList>(dlsym(lib, "C_GetFunctionList"));
    if (getList == nullptr) fail("no C_GetFunctionList", 0);
    check("C_GetFunctionList", getList(&fl));
    CK_C_INITIALIZE_ARGS init{};
    // Tells the module that several threads will call it and that it may use the system's locks,
    // which throughput depends on.
    init.flags = CKF_OS_LOCKING_OK;
    check("C_Initialize", fl->C_Initialize(&init));
    CK_ULONG count = 0;
    // The usual two steps: a null list asks for the count, the second call fills the vector.
    // CK_TRUE limits both to slots with a token present.
    check("C_GetSlotList", fl->C_GetSlotList(CK_TRUE, nullptr, &count));
    std::vector<CK_SLOT_ID> slots(count);
    check("C_GetSlotList", fl->C_GetSlotList(CK_TRUE, slots.data(), &count));
    bool found = false;
    // Takes the first slot with an initialised token; a slot whose C_GetTokenInfo fails is passed
    // over.
    for (CK_ULONG i = 0; i < count && !found; ++i) {
        CK_TOKEN_INFO info;
        found = fl->C_GetTokenInfo(slots[i], &info) == CKR_OK && (info.flags & CKF_TOKEN_INITIALIZED) != 0;
        if (found) slot = slots[i];
    }
    if (!found) fail("no initialised token", 0);

    Ctx c;
    c.s = openSession();
    if (const char* pin = getenv("BENCH_PIN")) {
        CK_RV rv = fl->C_Login(c.s, CKU_USER, reinterpret_cast<CK_UTF8CHAR_PTR>(const_cast<char*>(pin)), strlen(pin));
        // Being logged in already counts as success; any other code but CKR_OK ends the run.
        if (rv != CKR_USER_ALREADY_LOGGED_IN) check("C_Login", rv);
    }
    genKeys(c.s);
    for (size_t i = 0; i < mib; ++i) in1m[i] = static_cast<CK_BYTE>(i * 7);
    for (int i = 0; i < 64; ++i) c.data64[i] = static_cast<CK_BYTE>(i);

    const int warm = std::stoi(opt["--warm"]), round = std::stoi(opt["--round"]), rounds = std::stoi(opt["--rounds"]);
    for (const std::string& op : split(opt["--ops"])) {
        printf("RESULT c %s %s %.1f\n", name.c_str(), op.c_str(), latency(opNamed(op), c, warm, round, rounds));
        // Flushed line by line, so a reader on a pipe sees each result at once and a later crash
        // does not lose it.
        fflush(stdout);
    }
    for (const std::string& op : split(opt["--tput-ops"])) {
        for (const std::string& t : split(opt["--threads"])) {
            printf("TPUT c %s %s %s %.0f\n", name.c_str(), op.c_str(), t.c_str(),
                   throughput(opNamed(op), std::stoi(t), std::stoi(opt["--tput-ms"])));
            fflush(stdout);
        }
    }
    fl->C_CloseSession(c.s);
    fl->C_Finalize(nullptr);
    return 0;
}
