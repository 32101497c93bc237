package com.zemtra.pkcs11.provider;

import com.zemtra.pkcs11.CKA;
import com.zemtra.pkcs11.CKK;
import com.zemtra.pkcs11.CKM;
import com.zemtra.pkcs11.CKO;
import java.io.IOException;
import java.io.InputStream;
import java.nio.ByteBuffer;
import java.nio.CharBuffer;
import java.nio.charset.CoderResult;
import java.nio.charset.CodingErrorAction;
import java.nio.charset.StandardCharsets;
import java.nio.file.Files;
import java.nio.file.InvalidPathException;
import java.nio.file.Path;
import java.security.InvalidParameterException;
import java.util.ArrayList;
import java.util.HashSet;
import java.util.LinkedHashMap;
import java.util.List;
import java.util.Map;
import java.util.Set;

/**
 * The configuration of one provider: {@code key = value} lines, {@code #} comments, double-quoted values
 * and brace lists that may run over several lines, in the syntax of the JDK's own PKCS#11 provider. A
 * {@code ${name}} in a value is the system property of that name.
 */
final class Config {
    static final int DEFAULT_MAX_SESSIONS = 32;
    static final long DEFAULT_SESSION_TIMEOUT_MS = 10_000;
    /** The largest configuration file read: a configuration is a few lines, a larger file no configuration. */
    static final int MAX_FILE_BYTES = 1 << 20;

    /** One {@code attributes(operation, class, keytype) = { ... }} block. */
    static final class AttributeRule {
        final String operation; // "*", "generate" or "import"
        final Integer objectClass; // null for any
        final Integer keyType; // null for any
        final Map<Integer, Object> values; // a null value removes the attribute

        AttributeRule(String operation, Integer objectClass, Integer keyType, Map<Integer, Object> values) {
            this.operation = operation;
            this.objectClass = objectClass;
            this.keyType = keyType;
            this.values = values;
        }

        boolean matches(String op, int cls, int type) {
            return ("*".equals(operation) || operation.equals(op)) && (objectClass == null || objectClass == cls)
                    && (keyType == null || keyType == type);
        }
    }

    String name;
    String library;
    String description;
    Long slot;
    Integer slotListIndex;
    String tokenLabel;
    String tokenSerial;
    Set<Integer> enabledMechanisms; // null: all
    Set<Integer> disabledMechanisms = new HashSet<>();
    final List<AttributeRule> attributes = new ArrayList<>();
    boolean showInfo;
    int maxSessions = DEFAULT_MAX_SESSIONS;
    long sessionTimeoutMs = DEFAULT_SESSION_TIMEOUT_MS;
    boolean contextPinIsUserPin;
    boolean tokenKeys;
    /** The text for the reserved field of C_Initialize: nssArgs, initArgs, or made for the NSS mode; null for none. */
    String initArgs;
    /** The NSS-mode keys as given; see {@link NssMode}. */
    final NssMode nss = new NssMode();
    /** Whether the AEAD ciphers use the message-based calls of a 3.0 module (kryvel's key, default true). */
    boolean messageCalls = true;

    /** Reads a configuration: a file path, or the configuration itself after a leading "--". */
    static Config parse(String arg) {
        if (arg == null) {
            throw new InvalidParameterException("no configuration given");
        }
        String text = arg.startsWith("--") ? arg.substring(2) : readFile(arg);
        return new Parser(text).parse();
    }

    /** The file's text: at most MAX_FILE_BYTES bytes of UTF-8. */
    private static String readFile(String arg) {
        byte[] bytes;
        try (InputStream in = Files.newInputStream(Path.of(arg))) {
            // read to one byte past the cap, whatever size the file claims
            bytes = in.readNBytes(MAX_FILE_BYTES + 1);
        } catch (IOException | InvalidPathException e) {
            InvalidParameterException ipe = new InvalidParameterException(
                    "cannot read the configuration file " + arg + ": " + e.getMessage());
            ipe.initCause(e);
            throw ipe;
        }
        if (bytes.length > MAX_FILE_BYTES) {
            throw new InvalidParameterException("the configuration file " + arg + " is larger than "
                    + MAX_FILE_BYTES + " bytes");
        }
        ByteBuffer in = ByteBuffer.wrap(bytes);
        CharBuffer out = CharBuffer.allocate(bytes.length);
        CoderResult r = StandardCharsets.UTF_8.newDecoder().onMalformedInput(CodingErrorAction.REPORT)
                .onUnmappableCharacter(CodingErrorAction.REPORT).decode(in, out, true);
        if (r.isError()) {
            int at = in.position();
            throw new InvalidParameterException("the configuration file " + arg + " is not text: "
                    + Parser.where(new String(bytes, 0, at, StandardCharsets.UTF_8)) + " holds bytes that are not UTF-8 (0x"
                    + Integer.toHexString(bytes[at] & 0xff) + " at byte " + at + ")");
        }
        return out.flip().toString();
    }

    /** Adds the generation or import attributes of the {@code attributes} blocks to a template. */
    void applyAttributes(String operation, int objectClass, int keyType, Map<Integer, Object> template) {
        for (AttributeRule r : attributes) {
            if (r.matches(operation, objectClass, keyType)) {
                for (Map.Entry<Integer, Object> e : r.values.entrySet()) {
                    if (e.getValue() == null) {
                        template.remove(e.getKey());
                    } else {
                        template.put(e.getKey(), e.getValue());
                    }
                }
            }
        }
    }

    boolean mechanismEnabled(int mechanism) {
        if (disabledMechanisms.contains(mechanism)) {
            return false;
        }
        return enabledMechanisms == null || enabledMechanisms.contains(mechanism);
    }

    private static final class Parser {
        private final String text;
        private int pos;
        private int line = 1;
        private final Set<String> seen = new HashSet<>();
        private final Config config = new Config();

        Parser(String text) {
            this.text = text;
        }

        Config parse() {
            for (int i = 0; i < text.length(); i++) {
                char c = text.charAt(i);
                if (Character.isISOControl(c) && c != '\n' && c != '\r' && c != '\t') {
                    throw new InvalidParameterException("the configuration is not text: " + where(text.substring(0, i))
                            + " holds the control character 0x" + Integer.toHexString(c));
                }
            }
            while (true) {
                skipBlank();
                if (pos >= text.length()) {
                    break;
                }
                int keyLine = line;
                String key = word();
                if (key.isEmpty()) {
                    throw error("a key", keyLine);
                }
                if (key.equals("attributes")) {
                    attributes(keyLine);
                    continue;
                }
                if (!seen.add(key)) {
                    throw new InvalidParameterException("repeated key " + key + " on line " + keyLine);
                }
                expect('=', key, keyLine);
                value(key, keyLine);
            }
            if (config.name == null) {
                throw new InvalidParameterException("the configuration has no name");
            }
            config.nss.apply(config);
            if (config.library == null) {
                throw new InvalidParameterException("the configuration has no library");
            }
            return config;
        }

        /** "line N", and its key where the line starts with one, for the text that runs up to a place. */
        static String where(String before) {
            int line = 1;
            for (int i = 0; i < before.length(); i++) {
                line += before.charAt(i) == '\n' ? 1 : 0;
            }
            String start = before.substring(before.lastIndexOf('\n') + 1);
            int eq = start.indexOf('=');
            String key = eq < 0 ? "" : start.substring(0, eq).strip();
            return "line " + line + (key.matches("[A-Za-z_][A-Za-z0-9_.]*") ? " (" + key + ")" : "");
        }

        private void value(String key, int keyLine) {
            switch (key) {
            case "name":
                config.name = scalar(key, keyLine);
                break;
            case "library":
                config.library = scalar(key, keyLine);
                break;
            case "description":
                config.description = scalar(key, keyLine);
                break;
            case "slot":
                config.slot = number(scalar(key, keyLine), key, keyLine);
                break;
            case "slotListIndex": {
                long n = number(scalar(key, keyLine), key, keyLine);
                if (n < 0 || n > Integer.MAX_VALUE) {
                    throw new InvalidParameterException("slotListIndex out of range on line " + keyLine);
                }
                config.slotListIndex = (int) n;
                break;
            }
            case "tokenLabel":
                config.tokenLabel = scalar(key, keyLine).strip();
                break;
            case "tokenSerial":
                config.tokenSerial = scalar(key, keyLine).strip();
                break;
            case "enabledMechanisms":
                config.enabledMechanisms = mechanisms(key, keyLine);
                break;
            case "disabledMechanisms":
                config.disabledMechanisms = mechanisms(key, keyLine);
                break;
            case "showInfo":
                config.showInfo = bool(scalar(key, keyLine), key, keyLine);
                break;
            case "tokenKeys":
                config.tokenKeys = bool(scalar(key, keyLine), key, keyLine);
                break;
            case "messageCalls":
                config.messageCalls = bool(scalar(key, keyLine), key, keyLine);
                break;
            case "maxSessions": {
                long n = number(scalar(key, keyLine), key, keyLine);
                if (n < 1 || n > 100_000) {
                    throw new InvalidParameterException("maxSessions out of range on line " + keyLine);
                }
                config.maxSessions = (int) n;
                break;
            }
            case "sessionTimeout":
                config.sessionTimeoutMs = duration(scalar(key, keyLine), key, keyLine);
                break;
            case "nssArgs":
            case "initArgs":
                if (config.initArgs != null) {
                    throw new InvalidParameterException("nssArgs together with initArgs, on line " + keyLine);
                }
                config.initArgs = scalar(key, keyLine);
                break;
            case "nssLibraryDirectory":
                config.nss.libraryDirectory = scalar(key, keyLine);
                break;
            case "nssSecmodDirectory":
                config.nss.secmodDirectory = scalar(key, keyLine);
                break;
            case "nssDbMode":
                config.nss.dbMode = choice(scalar(key, keyLine), key, keyLine, NssMode.DB_MODES);
                break;
            case "nssModule":
                config.nss.module = choice(scalar(key, keyLine), key, keyLine, NssMode.MODULES);
                break;
            case "nssUseSecmodTrust":
            case "nssNetscapeDbWorkaround":
                config.nss.option(key, bool(scalar(key, keyLine), key, keyLine));
                break;
            case "contextPin": {
                String v = scalar(key, keyLine);
                if (!v.equals("userPin")) {
                    throw new InvalidParameterException("contextPin takes only userPin, on line " + keyLine);
                }
                config.contextPinIsUserPin = true;
                break;
            }
            default:
                throw new InvalidParameterException("unknown key " + key + " on line " + keyLine);
            }
            if ((config.slot != null || config.slotListIndex != null)
                    && (config.tokenLabel != null || config.tokenSerial != null)) {
                throw new InvalidParameterException(
                        "slot or slotListIndex together with tokenLabel or tokenSerial, on line " + keyLine);
            }
            if (config.slot != null && config.slotListIndex != null) {
                throw new InvalidParameterException("slot together with slotListIndex, on line " + keyLine);
            }
        }

        private void attributes(int keyLine) {
            skipInline();
            expect('(', "attributes", keyLine);
            List<String> args = new ArrayList<>();
            StringBuilder sb = new StringBuilder();
            while (true) {
                if (pos >= text.length() || text.charAt(pos) == '\n') {
                    throw error("attributes", keyLine);
                }
                char c = text.charAt(pos++);
                if (c == ')') {
                    args.add(sb.toString().strip());
                    break;
                }
                if (c == ',') {
                    args.add(sb.toString().strip());
                    sb.setLength(0);
                } else {
                    sb.append(c);
                }
            }
            if (args.size() != 3) {
                throw new InvalidParameterException("attributes takes (operation, class, keytype), on line " + keyLine);
            }
            String op = args.get(0);
            if (!op.equals("*") && !op.equals("generate") && !op.equals("import")) {
                throw new InvalidParameterException("attributes: unknown operation " + op + " on line " + keyLine);
            }
            Integer cls = args.get(1).equals("*") ? null : constant(CKO.class, args.get(1), "attributes", keyLine);
            Integer type = args.get(2).equals("*") ? null : constant(CKK.class, args.get(2), "attributes", keyLine);
            skipInline();
            expect('=', "attributes", keyLine);
            List<String[]> items = braceList("attributes", keyLine);
            Map<Integer, Object> values = new LinkedHashMap<>();
            for (String[] item : items) {
                String[] kv = item[0].split("=", 2);
                int itemLine = Integer.parseInt(item[1]);
                if (kv.length != 2) {
                    throw new InvalidParameterException("attributes: malformed entry " + item[0] + " on line " + itemLine);
                }
                int attr = constant(CKA.class, kv[0].strip(), "attributes", itemLine);
                values.put(attr, attributeValue(kv[1].strip(), itemLine));
            }
            config.attributes.add(new AttributeRule(op, cls, type, values));
        }

        private static Object attributeValue(String v, int line) {
            if (v.equals("null")) {
                return null;
            }
            if (v.equals("true") || v.equals("false")) {
                return Boolean.valueOf(v);
            }
            if (v.startsWith("0h")) {
                return hex(v.substring(2), line);
            }
            try {
                if (v.startsWith("0x") || v.startsWith("0X")) {
                    return (int) Long.parseLong(v.substring(2), 16);
                }
                return (int) Long.parseLong(v);
            } catch (NumberFormatException e) {
                throw new InvalidParameterException("attributes: unreadable value " + v + " on line " + line);
            }
        }

        private static byte[] hex(String s, int line) {
            if (s.length() % 2 != 0) {
                throw new InvalidParameterException("attributes: odd hex value on line " + line);
            }
            byte[] b = new byte[s.length() / 2];
            for (int i = 0; i < b.length; i++) {
                int hi = Character.digit(s.charAt(2 * i), 16);
                int lo = Character.digit(s.charAt(2 * i + 1), 16);
                if (hi < 0 || lo < 0) {
                    throw new InvalidParameterException("attributes: unreadable hex value on line " + line);
                }
                b[i] = (byte) (hi << 4 | lo);
            }
            return b;
        }

        private Set<Integer> mechanisms(String key, int keyLine) {
            Set<Integer> set = new HashSet<>();
            for (String[] item : braceList(key, keyLine)) {
                for (String w : item[0].trim().split("\\s+")) {
                    if (!w.isEmpty()) {
                        set.add(mechanism(w, key, Integer.parseInt(item[1])));
                    }
                }
            }
            return set;
        }

        private static int mechanism(String w, String key, int line) {
            if (w.startsWith("0x") || w.startsWith("0X")) {
                try {
                    return (int) Long.parseLong(w.substring(2), 16);
                } catch (NumberFormatException e) {
                    throw new InvalidParameterException(key + ": unreadable mechanism " + w + " on line " + line);
                }
            }
            if (!w.isEmpty() && Character.isDigit(w.charAt(0))) {
                try {
                    return (int) Long.parseLong(w);
                } catch (NumberFormatException e) {
                    throw new InvalidParameterException(key + ": unreadable mechanism " + w + " on line " + line);
                }
            }
            return constant(CKM.class, w, key, line);
        }

        private static int constant(Class<?> holder, String w, String key, int line) {
            try {
                return holder.getField(w).getInt(null);
            } catch (ReflectiveOperationException | IllegalArgumentException e) {
                throw new InvalidParameterException(key + ": unknown name " + w + " on line " + line);
            }
        }

        /** The entries of a brace list, one a line, each with its line number. */
        private List<String[]> braceList(String key, int keyLine) {
            skipInline();
            expect('{', key, keyLine);
            List<String[]> items = new ArrayList<>();
            StringBuilder sb = new StringBuilder();
            int itemLine = line;
            while (true) {
                if (pos >= text.length()) {
                    throw new InvalidParameterException(key + ": the list opened on line " + keyLine + " is not closed");
                }
                char c = text.charAt(pos++);
                if (c == '}' || c == '\n') {
                    if (!sb.toString().isBlank()) {
                        items.add(new String[] {expand(sb.toString().strip(), key, itemLine),
                            Integer.toString(itemLine)});
                    }
                    sb.setLength(0);
                    if (c == '}') {
                        break;
                    }
                    line++;
                    itemLine = line;
                } else if (c == '#') {
                    while (pos < text.length() && text.charAt(pos) != '\n') {
                        pos++;
                    }
                } else if (c == '$' && pos < text.length() && text.charAt(pos) == '{') {
                    // a ${name} stays whole: its brace does not close the list
                    int end = pos;
                    while (end < text.length() && text.charAt(end) != '}' && text.charAt(end) != '\n') {
                        end++;
                    }
                    if (end < text.length() && text.charAt(end) == '}') {
                        end++;
                    }
                    sb.append(c).append(text, pos, end);
                    pos = end;
                } else {
                    sb.append(c);
                }
            }
            endOfLine(key, keyLine);
            return items;
        }

        /** A single value: a quoted string or the rest of the line without its comment. */
        private String scalar(String key, int keyLine) {
            skipInline();
            if (pos < text.length() && text.charAt(pos) == '"') {
                pos++;
                StringBuilder sb = new StringBuilder();
                while (true) {
                    if (pos >= text.length() || text.charAt(pos) == '\n') {
                        throw new InvalidParameterException(key + ": unterminated quoted value on line " + keyLine);
                    }
                    char c = text.charAt(pos++);
                    if (c == '"') {
                        break;
                    }
                    sb.append(c);
                }
                endOfLine(key, keyLine);
                return expand(sb.toString(), key, keyLine);
            }
            int start = pos;
            while (pos < text.length() && text.charAt(pos) != '\n' && text.charAt(pos) != '#') {
                pos++;
            }
            String v = text.substring(start, pos).strip();
            if (v.isEmpty()) {
                throw error(key, keyLine);
            }
            return expand(v, key, keyLine);
        }

        /**
         * Replaces each {@code ${name}} with the system property of that name. It runs on a value already
         * cut from its line, so what a property holds is taken as it is: never a comment, a quote or another
         * {@code ${...}}.
         */
        private static String expand(String v, String key, int line) {
            int at = v.indexOf("${");
            if (at < 0) {
                return v;
            }
            StringBuilder sb = new StringBuilder();
            int from = 0;
            while (at >= 0) {
                int end = v.indexOf('}', at + 2);
                if (end < 0) {
                    throw new InvalidParameterException(key + ": unterminated ${ on line " + line);
                }
                String name = v.substring(at + 2, end);
                String value = name.isEmpty() ? null : System.getProperty(name);
                if (value == null) {
                    throw new InvalidParameterException(key + ": undefined system property ${" + name + "} on line "
                            + line);
                }
                sb.append(v, from, at).append(value);
                from = end + 1;
                at = v.indexOf("${", from);
            }
            return sb.append(v, from, v.length()).toString();
        }

        private void endOfLine(String key, int keyLine) {
            skipInline();
            if (pos < text.length() && text.charAt(pos) == '#') {
                while (pos < text.length() && text.charAt(pos) != '\n') {
                    pos++;
                }
            }
            if (pos < text.length() && text.charAt(pos) != '\n' && text.charAt(pos) != '\r') {
                throw error(key, keyLine);
            }
        }

        private static long number(String v, String key, int line) {
            try {
                if (v.startsWith("0x") || v.startsWith("0X")) {
                    return Long.parseLong(v.substring(2), 16);
                }
                return Long.parseLong(v);
            } catch (NumberFormatException e) {
                throw new InvalidParameterException(key + ": not a number: " + v + " on line " + line);
            }
        }

        /** A timeout: milliseconds with "ms", seconds otherwise (a plain number or with "s"). */
        private static long duration(String v, String key, int line) {
            try {
                boolean ms = v.endsWith("ms");
                String s = ms ? v.substring(0, v.length() - 2).strip()
                        : v.endsWith("s") ? v.substring(0, v.length() - 1).strip() : v;
                long n = Long.parseLong(s);
                if (n < 0 || !ms && n > Long.MAX_VALUE / 1000) {
                    throw new NumberFormatException();
                }
                return ms ? n : n * 1000;
            } catch (NumberFormatException e) {
                throw new InvalidParameterException(key + ": not a duration: " + v + " on line " + line);
            }
        }

        private static String choice(String v, String key, int line, List<String> values) {
            if (!values.contains(v)) {
                throw new InvalidParameterException(key + " takes " + String.join(", ", values) + ", not " + v
                        + ", on line " + line);
            }
            return v;
        }

        private static boolean bool(String v, String key, int line) {
            if (v.equals("true")) {
                return true;
            }
            if (v.equals("false")) {
                return false;
            }
            throw new InvalidParameterException(key + ": not true or false: " + v + " on line " + line);
        }

        private String word() {
            int start = pos;
            while (pos < text.length()) {
                char c = text.charAt(pos);
                if (!(Character.isLetterOrDigit(c) || c == '_' || c == '.')) {
                    break;
                }
                pos++;
            }
            return text.substring(start, pos);
        }

        private void expect(char c, String key, int keyLine) {
            skipInline();
            if (pos >= text.length() || text.charAt(pos) != c) {
                throw error(key, keyLine);
            }
            pos++;
        }

        private static InvalidParameterException error(String key, int line) {
            return new InvalidParameterException("malformed line " + line + " (" + key + ")");
        }

        private void skipInline() {
            while (pos < text.length() && (text.charAt(pos) == ' ' || text.charAt(pos) == '\t'
                    || text.charAt(pos) == '\r')) {
                pos++;
            }
        }

        private void skipBlank() {
            while (pos < text.length()) {
                char c = text.charAt(pos);
                if (c == '\n') {
                    line++;
                    pos++;
                } else if (Character.isWhitespace(c)) {
                    pos++;
                } else if (c == '#') {
                    while (pos < text.length() && text.charAt(pos) != '\n') {
                        pos++;
                    }
                } else {
                    break;
                }
            }
        }
    }
}
