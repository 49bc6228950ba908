/*
 * Tests the single-macro and macro-library exchange files against a real store. Macros are built
 * with AddMacro, exported, imported back and compared through Describe, which leaves out ids and
 * names so an imported copy can equal its source. Hand-written files cover absent attributes, a
 * store that refuses one macro, broken or foreign input, and UTF-16 text. Imports never overwrite:
 * each adds new macros, and a failed import must leave the store unchanged.
 */
#include "exchange/MacroExchange.h"

#include <gtest/gtest.h>

#include "ExchangeFixture.h"
#include "StoreFixture.h"

namespace whisker::test {
namespace {

class MacroExchangeTest : public ExchangeFixture {
protected:
    // Adds a macro with fixed settings and the given number of events; for events = 4 they go in
    // as indexes 3, 2, 1, 0, and index i has type i % 2 + 1, value 65 + i, delay 100 * i and text
    // "name i".
    int AddMacro(const std::string& name, int events) {
        Macro m;
        m.name = name;
        m.play_type = 2;
        m.play_times = 3;
        m.delay_type = 0;
        m.delay_time = 25;
        const int id = store_.AddMacroWithSettings(m);
        std::vector<MacroEvent> list;
        // Stored out of order, so the files must come out sorted by index.
        for (int i = events - 1; i >= 0; --i) {
            MacroEvent e;
            e.macro_id = id;
            e.type = i % 2 + 1;
            e.record_index = i;
            e.value = 65 + i;
            e.delay_time = 100 * i;
            e.desc = name + " " + std::to_string(i);
            list.push_back(e);
        }
        store_.AddMacroEvents(list);
        return id;
    }

    // A macro's settings and events as text, without ids and without its name (an imported
    // copy is called "name (2)").
    std::string Describe(int id) {
        Macro m;
        // An id with no stored macro yields "missing" instead of a description.
        if (!store_.GetMacro(id, m)) {
            return "missing";
        }
        std::string out = std::to_string(m.play_type) + "|" + std::to_string(m.play_times) + "|" +
                          std::to_string(m.delay_type) + "|" + std::to_string(m.delay_time);
        std::vector<MacroEvent> events;
        // Events are appended in the order ListMacroEvents returns them, so two macros compare
        // equal only if their events come back in the same order.
        store_.ListMacroEvents(id, events);
        for (const MacroEvent& e : events) {
            out += "\n" + e.desc + "|" + std::to_string(e.record_index) + "|" + std::to_string(e.type) + "|" +
                   std::to_string(e.value) + "|" + std::to_string(e.delay_time);
        }
        return out;
    }
};

TEST_F(MacroExchangeTest, SingleMacroRoundTripsAndImportsAgainAsANewMacro) {
    const int id = AddMacro("配置 🎮 مفتاح", 4);
    const std::string path = FilePath("one.xml");
    ASSERT_TRUE(ExportMacro(store_, id, path));
    ExpectExchangeLayout(path);
    const std::string text = ReadFileBytes(path);
    // The events were stored from index 3 down, so index 0 appearing first shows that the export
    // sorts by index.
    EXPECT_LT(text.find("index=\"0\""), text.find("index=\"3\""));

    const std::vector<Macro> first = ImportMacro(store_, path);
    const std::vector<Macro> second = ImportMacro(store_, path);
    ASSERT_EQ(first.size(), 1u);
    ASSERT_EQ(second.size(), 1u);
    // Each import adds a new macro rather than reusing the source id or an earlier copy.
    EXPECT_NE(first[0].macro_id, id);
    EXPECT_NE(second[0].macro_id, first[0].macro_id);
    EXPECT_EQ(Describe(first[0].macro_id), Describe(id));
    EXPECT_EQ(Describe(second[0].macro_id), Describe(id));
    // Names stay unique: each import's macro is told apart by a number.
    EXPECT_EQ(first[0].name, "配置 🎮 مفتاح (2)");
    EXPECT_EQ(second[0].name, "配置 🎮 مفتاح (3)");
    // Exporting an id with no stored macro reports failure.
    EXPECT_FALSE(ExportMacro(store_, 999, FilePath("none.xml")));
}

TEST_F(MacroExchangeTest, MacroWithoutEventsHasAnEmptyEventList) {
    const int id = AddMacro("empty", 0);
    const std::string path = FilePath("empty.xml");
    ASSERT_TRUE(ExportMacro(store_, id, path));
    // With zero events the event list is still written, as an empty element.
    EXPECT_NE(ReadFileBytes(path).find("<macroitems/>"), std::string::npos);
    const std::vector<Macro> added = ImportMacro(store_, path);
    ASSERT_EQ(added.size(), 1u);
    EXPECT_EQ(Describe(added[0].macro_id), Describe(id));
}

TEST_F(MacroExchangeTest, LibraryRoundTripsEveryMacroInOrder) {
    const int ids[] = {AddMacro("alpha", 2), AddMacro("βeta", 0), AddMacro("🎮", 3)};
    const std::string path = FilePath("library.xml");
    ASSERT_TRUE(ExportMacroLibrary(store_, path));
    ExpectExchangeLayout(path);
    const std::vector<Macro> added = ImportMacroLibrary(store_, path);
    ASSERT_EQ(added.size(), 3u);
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(Describe(added[i].macro_id), Describe(ids[i]));
    }
    std::vector<Macro> all;
    // Three source macros plus three imported copies.
    EXPECT_EQ(store_.ListMacros(all), 6);
    // The layouts are not interchangeable.
    EXPECT_TRUE(ImportMacro(store_, path).empty());
}

TEST_F(MacroExchangeTest, AbsentValuesReadAsZeroOrEmpty) {
    const std::string path = FilePath("sparse.xml");
    WriteFileBytes(path, R"(<macro><macroinfo macro_name="sparse"/><macroitems><item index="2" value="7"/>)"
                         R"(<item desc="first" index="1"/></macroitems></macro>)");
    const std::vector<Macro> added = ImportMacro(store_, path);
    ASSERT_EQ(added.size(), 1u);
    EXPECT_EQ(added[0].name, "sparse");
    // Settings absent from macroinfo read as 0|0|0|0; the index 1 event comes back first although
    // the file lists index 2 first, and the index 2 event has empty text, type 0 and value 7.
    EXPECT_EQ(Describe(added[0].macro_id), "0|0|0|0\nfirst|1|0|0|0\n|2|0|7|0");
}

// A library is stored whole or not at all: a macro that cannot be stored takes the whole
// import with it, and no event is left under id 0, where it would belong to no macro.
TEST_F(MacroExchangeTest, ALibraryWithAMacroThatFailedToStoreImportsNothing) {
    {
        // The trigger aborts any insert of a macro named 'bad'; the block closes this connection
        // before the import runs.
        RawDatabase raw(store_.Path());
        raw.Exec(
            "CREATE TRIGGER refuse BEFORE INSERT ON t_macro_data WHEN NEW.name = 'bad' "
            "BEGIN SELECT RAISE(ABORT, 'refused'); END;");
    }
    const std::string path = FilePath("mixed.xml");
    // Library files wrap each macro in macro_item with record_item events, unlike the single-macro
    // layout; good1 stands before bad, so its insert must be undone too.
    WriteFileBytes(path, R"(<macro>
<macro_item macro_name="good1"><record_item><item index="0" value="1"/></record_item></macro_item>
<macro_item macro_name="bad"><record_item><item index="0" value="2"/><item index="1" value="3"/></record_item></macro_item>
<macro_item macro_name="good2"><record_item><item index="0" value="4"/></record_item></macro_item>
</macro>)");
    const std::vector<Macro> added = ImportMacroLibrary(store_, path);
    EXPECT_TRUE(added.empty());
    RawDatabase raw(store_.Path());
    // Zero rows in both tables shows that nothing from good1 or good2 survives.
    EXPECT_EQ(raw.Single("SELECT count(*) FROM t_macro_data"), "0");
    EXPECT_EQ(raw.Single("SELECT count(*) FROM t_macrorecord"), "0");
}

TEST_F(MacroExchangeTest, BrokenOrForeignFilesImportNothing) {
    AddMacro("existing", 2);
    const std::string good = FilePath("good.xml");
    ASSERT_TRUE(ExportMacroLibrary(store_, good));
    const std::string whole = ReadFileBytes(good);
    const struct {
        const char* name;
        std::string bytes;
    } kCases[] = {
        {"truncated", whole.substr(0, whole.size() - 20)},
        {"malformed", "<macro><macro_item macro_name=\"x\"></macro>"},
        {"wrong root", "<profile><macro_item macro_name=\"x\"/></profile>"},
        {"empty", ""},
    };
    // Taken after the existing macro was added and its library exported, so every case is compared
    // against that state.
    const std::vector<std::string> before = Snapshot();
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        const std::string path = FilePath(std::string(c.name) + ".xml");
        WriteFileBytes(path, c.bytes);
        // Each broken file is offered to both importers, and the snapshot after each pair must
        // match the one taken before.
        EXPECT_TRUE(ImportMacro(store_, path).empty());
        EXPECT_TRUE(ImportMacroLibrary(store_, path).empty());
        EXPECT_EQ(Snapshot(), before);
    }
    // A path with no file behind it also imports nothing.
    EXPECT_TRUE(ImportMacroLibrary(store_, FilePath("absent.xml")).empty());
}

TEST_F(MacroExchangeTest, Utf16LibraryImports) {
    const int id = AddMacro("宽 🎮", 2);
    const std::string path = FilePath("library.xml");
    ASSERT_TRUE(ExportMacroLibrary(store_, path));
    std::string text = ReadFileBytes(path);
    // The declaration is relabelled to match the new encoding, then the whole text, including the
    // name's character above U+FFFF, is rewritten as UTF-16 LE.
    text.replace(text.find("UTF-8"), 5, "UTF-16");
    WriteFileBytes(path, ToUtf16LeWithMark(text));
    const std::vector<Macro> added = ImportMacroLibrary(store_, path);
    ASSERT_EQ(added.size(), 1u);
    EXPECT_EQ(Describe(added[0].macro_id), Describe(id));
}

}  // namespace
}  // namespace whisker::test
