// The text formats of the simulated machine, read and written by the C core: a table of cases per
// parser, and round trips.
#include "lunetra_adapter_table.h"
#include "lunetra_device_file.h"
#include "lunetra_hive.h"
#include "lunetra_service.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

namespace {

// Feeds short texts to the hive, device, adapter and service parsers and checks the return code
// first, 1 for a text accepted and 0 for one refused, before looking at what was read. Hive texts
// mostly go through this wrapper, which parses when built and frees when destroyed, so an ASSERT
// that leaves the test early still releases them. Text from the hive and adapter formatters
// belongs to the caller and goes to std::free, while the device and status formatters fill a
// buffer they are given. The round trips parse formatted text again and compare it with the
// original, so a change to a parser or a formatter alone shows up.
struct Hive
{
    lunetra_hive h;
    // 1 for a whole hive, 0 for a text refused or cut short. Even at 0 the tests search h and the
    // destructor frees it, so the parser must leave it usable.
    int rc;
    explicit Hive(const std::string& text) { rc = lunetra_hive_parse(text.data(), text.size(), &h); }
    // Runs whatever rc says. A Hive must not be copied, since both copies would free the same
    // keys.
    ~Hive() { lunetra_hive_free(&h); }
    std::string Format() const
    {
        size_t length = 0;
        char* text = lunetra_hive_format(&h, &length);
        // The length is passed on, so the comparison covers every byte written and not just those
        // up to a first zero.
        std::string out = text ? std::string(text, length) : std::string("<failed>");
        std::free(text);
        return out;
    }
    // Gives nullptr for a missing key as well as for a missing value. The result points into h and
    // is good only while this Hive lives.
    const lunetra_hive_value* Value(const char* key, const char* name) const
    {
        const lunetra_hive_key* k = lunetra_hive_find_key(&h, key);
        return k ? lunetra_hive_find_value(k, name) : nullptr;
    }
};

// Values are raw bytes with zeros among them, so the size decides where they end. A missing value
// becomes a text that fails the comparison instead of a null access.
std::string Bytes(const lunetra_hive_value* v)
{
    return v ? std::string(reinterpret_cast<const char*>(v->data), v->size) : std::string("<none>");
}

// Ends with its line break, so that a test can append key and value lines directly.
const std::string kHeader = "LUNETRA-REGISTRY 1\n";

TEST(HiveFormatTest, ReadsEachValueKindAndSkipsLinesItCannotRead)
{
    struct Case
    {
        const char* line;
        uint32_t type;
        // Stored bytes, low byte first: 0x2a as a dword is 2a 00 00 00. Strings are UTF-16 with a
        // two-byte zero at the end, so the four characters of the accented case take 10 bytes. The
        // literals hold zeros and therefore need their explicit length.
        std::string data; // empty: the line is skipped
    } cases[] = {
        {"A dword 0x0000002a", LUNETRA_REG_DWORD, std::string("\x2a\0\0\0", 4)},
        {"A dword 2a", LUNETRA_REG_DWORD, std::string("\x2a\0\0\0", 4)},
        {"A qword 0x0000000100000002", LUNETRA_REG_QWORD, std::string("\2\0\0\0\1\0\0\0", 8)},
        {"A sz h\xC3\xA9 x", LUNETRA_REG_SZ, std::string("h\0\xE9\0 \0x\0\0\0", 10)},
        {"A sz ", LUNETRA_REG_SZ, std::string("\0\0", 2)},
        {"A sz %f0%9f%98%80", LUNETRA_REG_SZ, std::string("\x3D\xD8\x00\xDE\0\0", 6)},
        {"A hex:3 00FF", LUNETRA_REG_BINARY, std::string("\0\xff", 2)},
        {"A hex:7 ", 7, std::string()},
        {"A dword 0x1ffffffff", 0, ""},
        {"A dword zz", 0, ""},
        {"A hex:3 0", 0, ""},
        {"A hex:3 0g", 0, ""},
        {"A hex:99999999999 00", 0, ""},
        {"A sz bad%2", 0, ""},
        {"A word 1", 0, ""},
        {" A dword 1", 0, ""},
        {"A%00 dword 1", 0, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        // The lines name the value "A" and the lookup asks for "a", so each case that reads also
        // relies on names ignoring case.
        Hive hive(kHeader + "[K]\n" + c.line + "\n");
        // Stays 1 for the unreadable lines too: a bad line costs only itself, not the hive.
        ASSERT_EQ(hive.rc, 1);
        const lunetra_hive_value* v = hive.Value("K", "a");
        // Type 0 marks a skipped line. Empty data alone does not: "hex:7 " has no digits and still
        // reads, as a value of type 7 with no bytes.
        const bool skipped = c.type == 0;
        ASSERT_EQ(v == nullptr, skipped);
        if (!skipped) {
            EXPECT_EQ(v->type, c.type);
            EXPECT_EQ(Bytes(v), c.data);
        }
    }
}

TEST(HiveFormatTest, KeysAndNamesIgnoreCaseKeepTheirSpellingAndCreateTheirParents)
{
    // In the parsed text the first key has two backslashes after Software, which count as one.
    // Name and name are the same value, and @ stands for the value with the empty name.
    Hive hive(kHeader + "[Software\\\\Vendor\\App]\nName sz one\nname sz two\n[software\\vendor]\n@ dword 1\n");
    ASSERT_EQ(hive.rc, 1);
    // The backslash at the end of the path is ignored in a lookup.
    const lunetra_hive_key* app = lunetra_hive_find_key(&hive.h, "SOFTWARE\\VENDOR\\APP\\");
    ASSERT_NE(app, nullptr);
    EXPECT_STREQ(app->path, "Software\\Vendor\\App");
    ASSERT_EQ(app->value_count, 1u);
    // The first line gives the spelling and the last one the data: "Name" holds "two".
    EXPECT_STREQ(app->values[0].name, "Name");
    EXPECT_EQ(Bytes(&app->values[0]), std::string("t\0w\0o\0\0\0", 8));
    // No line names this key by itself; it exists as the parent of the deeper one.
    EXPECT_NE(lunetra_hive_find_key(&hive.h, "Software"), nullptr);
    EXPECT_NE(hive.Value("Software\\Vendor", ""), nullptr);

    lunetra_hive_key* vendor = lunetra_hive_find_key(&hive.h, "software\\VENDOR");
    // Deleting a key takes its subkeys along and leaves its parent. The second delete below finds
    // nothing and returns 0.
    EXPECT_EQ(lunetra_hive_delete_key(&hive.h, "Software\\Vendor"), 1);
    EXPECT_EQ(lunetra_hive_find_key(&hive.h, "Software\\Vendor\\App"), nullptr);
    EXPECT_NE(lunetra_hive_find_key(&hive.h, "Software"), nullptr);
    EXPECT_EQ(lunetra_hive_delete_key(&hive.h, "Software\\Vendor"), 0);
    (void)vendor;
}

TEST(HiveFormatTest, OnlyOurHeaderMakesAHive)
{
    // An empty text is a hive without keys, and the header may lack its line break or have blanks
    // and a carriage return around it.
    for (const char* text : {"", "LUNETRA-REGISTRY 1", "  LUNETRA-REGISTRY 1 \r\n[K]\n"}) {
        Hive hive(text);
        EXPECT_EQ(hive.rc, 1) << text;
    }
    for (const char* text : {"[K]\nA dword 1\n", "LUNETRA-REGISTRY 2\n", "REGEDIT4\n"}) {
        Hive hive(text);
        EXPECT_EQ(hive.rc, 0) << text;
        // The root key, whose path is empty, is there even when the text was refused.
        EXPECT_NE(lunetra_hive_find_key(&hive.h, ""), nullptr);
    }
}

// Every line written ends with a line break: a last line without one is a file cut short, read up
// to that line and not taken for a whole hive.
TEST(HiveFormatTest, AHiveCutInItsLastLineIsReadAsFarAsItGoesButIsNotWhole)
{
    Hive cut(kHeader + "[K]\nA dword 1\nB sz two wor");
    EXPECT_EQ(cut.rc, 0);
    EXPECT_EQ(Bytes(cut.Value("K", "A")), std::string("\1\0\0\0", 4));
    // The cut value is dropped, not stored as "two wor", so a shortened string cannot pass for the
    // real one.
    EXPECT_EQ(cut.Value("K", "B"), nullptr);
    Hive whole(kHeader + "[K]\nA dword 1\nB sz two words\n");
    EXPECT_EQ(whole.rc, 1);
}

TEST(HiveFormatTest, WhatItWritesReadsBackTheSame)
{
    lunetra_hive h;
    ASSERT_EQ(lunetra_hive_init(&h), 0);
    lunetra_hive_key* key = lunetra_hive_add_key(&h, "Odd [Key] 100%\\Sub");
    ASSERT_NE(key, nullptr);
    // A UTF-16 unit D800 without its partner has no valid UTF-8 form, so this value checks that
    // odd strings still come back byte for byte.
    const unsigned char loneSurrogate[] = {0x00, 0xD8, 0, 0};
    // "a", a zero, "b", a zero: a formatter that stopped at the first zero would lose the "b".
    const unsigned char innerZero[] = {'a', 0, 0, 0, 'b', 0, 0, 0};
    size_t size = 0;
    unsigned char* text = lunetra_hive_encode_string("line\nbreak @ [x] 50% \xC3\xA9", &size);
    ASSERT_EQ(lunetra_hive_set_value(key, "name with blanks@", LUNETRA_REG_SZ, text, size), 0);
    ASSERT_EQ(lunetra_hive_set_value(key, "lone", LUNETRA_REG_SZ, loneSurrogate, sizeof loneSurrogate), 0);
    ASSERT_EQ(lunetra_hive_set_value(key, "zero", LUNETRA_REG_SZ, innerZero, sizeof innerZero), 0);
    // Two bytes under the dword type. Read back from a dword line they would be four, so both the
    // type and the true size have to survive.
    ASSERT_EQ(lunetra_hive_set_value(key, "short dword", LUNETRA_REG_DWORD, "ab", 2), 0);
    ASSERT_EQ(lunetra_hive_set_value(key, "", LUNETRA_REG_QWORD, "12345678", 8), 0);
    // Freed before the values are compared below, so the hive has to hold its own copy of the
    // bytes.
    std::free(text);

    size_t length = 0;
    char* formatted = lunetra_hive_format(&h, &length);
    ASSERT_NE(formatted, nullptr);
    Hive again(std::string(formatted, length));
    ASSERT_EQ(again.rc, 1);
    // Formatting what was read gives the same text again, which also shows that no value was added
    // on the way; the loop below looks only for lost or changed ones.
    EXPECT_EQ(again.Format(), std::string(formatted, length));
    for (size_t i = 0; i < key->value_count; ++i) {
        const lunetra_hive_value& original = key->values[i];
        // The key is asked for in another case than it was added with, brackets and percent sign
        // included.
        const lunetra_hive_value* read = again.Value("odd [key] 100%\\SUB", original.name);
        ASSERT_NE(read, nullptr) << original.name;
        EXPECT_EQ(read->type, original.type) << original.name;
        EXPECT_EQ(Bytes(read), Bytes(&original)) << original.name;
    }
    std::free(formatted);
    lunetra_hive_free(&h);
}

TEST(DeviceFileTest, RequiredKeysAndTheirForms)
{
    const std::string base = "class=Ports\nvid=12d1\npid=1506\n";
    struct Case
    {
        // A std::string and not a C string, because the last case has a zero byte inside the port,
        // which must reach the parser with the full length.
        std::string text;
        bool valid;
    } cases[] = {
        {base + "serial=S1\n", true},
        {base + "mi=0a\nserial=S1\r\nfriendlyName= Modem (COM3) \nport=/dev/ttyUSB0\n", true},
        {"class=modem\nvid=12D1\npid=1506\nserial=S1\nunknown=1\n", true},
        {"class=Disk\nvid=12D1\npid=1506\nserial=S1\n", false},
        {"class=Ports\nvid=12D\npid=1506\nserial=S1\n", false},
        {"class=Ports\nvid=12D1\npid=15G6\nserial=S1\n", false},
        {base + "mi=2\nserial=S1\n", false},
        {base, false},
        {base + "serial=a/b\n", false},
        {base + "serial=a#b\n", false},
        {base + "serial=a\\b\n", false},
        {base + "serial=" + std::string(129, 's') + "\n", false},
        {base + "serial=S1\nfriendlyName=" + std::string(512, 'n') + "\n", false},
        {base + "serial=S1\nport=a" + std::string(1, '\0') + "b\n", false},
    };
    for (const Case& c : cases) {
        lunetra_device d;
        EXPECT_EQ(lunetra_device_parse(c.text.data(), c.text.size(), &d), c.valid ? 1 : 0) << c.text;
    }
    lunetra_device d;
    const std::string text = base + "mi=0a\nserial=S1\nfriendlyName= Modem (COM3) \nport=/dev/ttyUSB0\n";
    ASSERT_EQ(lunetra_device_parse(text.data(), text.size(), &d), 1);
    // Hex digits are stored in upper case: 12d1 becomes 12D1 and 0a becomes 0A.
    EXPECT_STREQ(d.vid, "12D1");
    EXPECT_STREQ(d.mi, "0A");
    EXPECT_STREQ(d.friendly_name, "Modem (COM3)");

    char out[2048];
    const int length = lunetra_device_format(&d, out, sizeof out);
    ASSERT_GT(length, 0);
    lunetra_device back;
    ASSERT_EQ(lunetra_device_parse(out, static_cast<size_t>(length), &back), 1);
    // Compares the whole structs, including the bytes behind the end of each string. Neither was
    // cleared here, so the parser must set every byte itself.
    EXPECT_EQ(std::memcmp(&back, &d, sizeof d), 0);
    // A line break inside a value would split it into two lines of the file, so the formatter
    // refuses with -1.
    std::strcpy(d.friendly_name, "two\nlines");
    EXPECT_EQ(lunetra_device_format(&d, out, sizeof out), -1);
}

TEST(AdapterTableTest, ValuesOfTheWrongFormRejectTheTableAtTheirLine)
{
    struct Case
    {
        const char* text;
        int line; // 0: reads
    } cases[] = {
        {"[Adapter]\nDescription=x\nUnknownKey=whatever\n; comment\n[Other]\nanything=1\n", 0},
        {"[Adapter]\nRxBytes=18446744073709551615\n", 0},
        {"[Adapter]\nRxBytes=18446744073709551616\n", 2},
        {"[Adapter]\nRxBytes=-1\n", 2},
        {"[Adapter]\nGateway=10.0.0.256\n", 2},
        {"[Adapter]\nUp=2\n", 2},
        {"[Adapter]\nPhysicalAddress=00:1\n", 2},
        {"[Adapter]\nIpv4=1.2.3.4 1.2.3.5 1.2.3.6 1.2.3.7 1.2.3.8 1.2.3.9 1.2.3.10 1.2.3.11 1.2.3.12\n", 2},
        {"[Route]\nMask=255.255.255.0\nIndex=4294967296\n", 3},
        {"[Network]\ndnsPort=65536\n", 2},
        {"[Adapter\n", 1},
        {"[Adapter]\njust text\n", 2},
    };
    auto table = std::make_unique<lunetra_adapter_table>();
    for (const Case& c : cases) {
        // Starts at -1, so a table that reads must have its line set to 0 by the parser.
        int line = -1;
        const int ok = lunetra_adapter_table_parse(c.text, std::strlen(c.text), table.get(), &line);
        EXPECT_EQ(ok, c.line == 0 ? 1 : 0) << c.text;
        EXPECT_EQ(line, c.line) << c.text;
    }
    std::string many;
    // One section more than the table holds, each on its own line, so the refusal falls on line
    // LUNETRA_MAX_ADAPTERS + 1. The table was used by the cases above; adapters left over from
    // them would bring the refusal earlier.
    for (int i = 0; i <= LUNETRA_MAX_ADAPTERS; ++i)
        many += "[Adapter]\n";
    int line = 0;
    EXPECT_EQ(lunetra_adapter_table_parse(many.data(), many.size(), table.get(), &line), 0);
    EXPECT_EQ(line, LUNETRA_MAX_ADAPTERS + 1);
}

TEST(AdapterTableTest, TheOlderAdapterListReadsWithItsDefaults)
{
    const char text[] = "[Adapter]\nHardwareId=USB\\VID_F9D2&PID_1403&MI_00\nFriendlyName=Remote NDIS Modem\n"
                        "Description=Remote NDIS Modem\nGateway=127.0.0.1\nRxBytes=10\nTxBytes=20\n"
                        "[adapter]\ndescription=Wi-Fi\nGATEWAY=\nup=0\n";
    auto table = std::make_unique<lunetra_adapter_table>();
    // The size leaves out the zero that ends the literal. The line pointer may be null when the
    // caller does not want it.
    ASSERT_EQ(lunetra_adapter_table_parse(text, sizeof text - 1, table.get(), nullptr), 1);
    ASSERT_EQ(table->adapter_count, 2);
    // No line of the text sets this or the first adapter's up; both default to 1. The second
    // adapter is down only because it says up=0.
    EXPECT_EQ(table->available, 1);
    EXPECT_EQ(table->adapters[0].up, 1);
    EXPECT_EQ(table->adapters[0].received, 10u);
    EXPECT_STREQ(table->adapters[0].gateway, "127.0.0.1");
    EXPECT_EQ(table->adapters[1].up, 0);
    EXPECT_STREQ(table->adapters[1].gateway, "");

    size_t length = 0;
    char* formatted = lunetra_adapter_table_format(table.get(), &length);
    ASSERT_NE(formatted, nullptr);
    auto back = std::make_unique<lunetra_adapter_table>();
    ASSERT_EQ(lunetra_adapter_table_parse(formatted, length, back.get(), nullptr), 1);
    std::free(formatted);
    // make_unique zeroes both tables first, so the bytes the parser leaves alone are equal and the
    // whole structs can be compared.
    EXPECT_EQ(std::memcmp(back.get(), table.get(), sizeof *table), 0);
}

}

namespace {

TEST(ServiceFilesTest, StatusLinesAndRecordValues)
{
    struct Case
    {
        const char* text;
        bool read;
        // Checked only when the text reads. A state that is no number leaves 1 and does not refuse
        // the text, whereas a missing, zero, negative or too large pid does.
        uint32_t state;
    } cases[] = {
        {"pid=42\nstart=7\nstate=4\naccepted=1\n", true, 4},
        {"state=4\npid=42", true, 4},
        {"pid=42\nstate=four\nunknown=1\n", true, 1},
        {"pid=0\nstate=4\n", false, 0},
        {"pid=-1\n", false, 0},
        {"state=4\n", false, 0},
        {"pid=99999999999999999999999\n", false, 0},
    };
    for (const Case& c : cases) {
        lunetra_service_status status;
        EXPECT_EQ(lunetra_service_status_parse(c.text, std::strlen(c.text), &status), c.read ? 1 : 0) << c.text;
        if (c.read) {
            EXPECT_EQ(status.state, c.state) << c.text;
        }
    }
    lunetra_service_status status{};
    status.pid = 12;
    status.start_time = 34;
    status.state = 7;
    char text[256];
    const int length = lunetra_service_status_format(&status, text, sizeof text);
    lunetra_service_status back;
    ASSERT_EQ(lunetra_service_status_parse(text, static_cast<size_t>(length), &back), 1);
    EXPECT_EQ(back.pid, 12);
    EXPECT_EQ(back.start_time, 34u);
    EXPECT_EQ(back.state, 7u);

    // Arguments are lengths and bytes; a length past the end ends the list.
    lunetra_hive hive;
    ASSERT_EQ(lunetra_hive_init(&hive), 0);
    lunetra_hive_key* key = lunetra_hive_add_key(&hive, "S");
    size_t size = 0;
    unsigned char* program = lunetra_hive_encode_string("/bin/prog", &size);
    ASSERT_EQ(lunetra_hive_set_value(key, "ImagePath", LUNETRA_REG_SZ, program, size), 0);
    std::free(program);
    // Length 1 and "a", length 0 and nothing, then length 9 with a single byte left of the 14: the
    // list ends there, after "a" and an empty argument.
    const std::string arguments("\1\0\0\0a\0\0\0\0\x09\0\0\0xy", 14);
    ASSERT_EQ(lunetra_hive_set_value(key, "Arguments", LUNETRA_REG_BINARY, arguments.data(), arguments.size()), 0);
    // Eight bytes make one action, its delay in the second four: 10 00 00 00 is 16 ms. The three
    // bytes left are too few for another and are ignored.
    const std::string actions("\1\0\0\0\x10\0\0\0\0\0\0", 11);
    ASSERT_EQ(lunetra_hive_set_value(key, "FailureActions", LUNETRA_REG_BINARY, actions.data(), actions.size()), 0);
    lunetra_service_record record;
    ASSERT_EQ(lunetra_service_record_decode(key, &record), 1);
    // The program from ImagePath comes first, then the two arguments; a null pointer follows the
    // last one.
    ASSERT_EQ(record.argc, 3u);
    EXPECT_STREQ(record.argv[0], "/bin/prog");
    EXPECT_STREQ(record.argv[1], "a");
    EXPECT_STREQ(record.argv[2], "");
    EXPECT_EQ(record.argv[3], nullptr);
    ASSERT_EQ(record.action_count, 1u);
    EXPECT_EQ(record.actions[0].delay_ms, 16u);
    lunetra_service_record_free(&record);
    // ImagePath is the one value a record cannot do without: the same key no longer decodes once
    // it is gone.
    ASSERT_EQ(lunetra_hive_delete_value(key, "ImagePath"), 1);
    EXPECT_EQ(lunetra_service_record_decode(key, &record), 0);
    lunetra_hive_free(&hive);

    // Blanks and letters outside ASCII are allowed; path separators, control characters and the
    // two dot names are not.
    for (const char* name : {"Service", "a b", "\xC3\xA9t\xC3\xA9"})
        EXPECT_EQ(lunetra_service_name_is_valid(name), 1) << name;
    for (const char* name : {"", ".", "..", "a/b", "a\\b", "a\tb"})
        EXPECT_EQ(lunetra_service_name_is_valid(name), 0) << name;
    EXPECT_EQ(lunetra_service_name_is_valid(std::string(81, 'n').c_str()), 0);
}

}
