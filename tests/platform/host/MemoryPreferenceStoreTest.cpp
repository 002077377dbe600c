/*
 * Checks an in-memory preference store: typed reads that fall back to a default, and writes that
 * are staged after StartEditing and become readable at FinishEditing. Snapshot shows the committed
 * values as one map, which lets a test see additions and removals together. The last two tests
 * cover helpers for a single value or text, the name of its kind and a preview cut to a number of
 * bytes.
 */
#include "platform/host/MemoryPreferenceStore.h"

#include <gtest/gtest.h>

#include <stdexcept>

namespace wp {
namespace {

TEST(MemoryPreferenceStoreTest, ReadsGiveDefaultsForMissingKeysAndOtherKinds) {
    // The integer types are spelled out because int and long are separate kinds. The getters used
    // below cover string, bool and int, so the long and the float can yield nothing but defaults.
    MemoryPreferenceStore store(PreferenceMap{{"s", std::string("12")},
                                              {"b", false},
                                              {"i", std::int32_t{-16777182}},
                                              {"l", std::int64_t{7}},
                                              {"f", 1.5f}});
    // Reads use the defaults "d", true and 42. No conversion across kinds: the text "12" is
    // no int, a long is no int, an int is no bool.
    struct Case {
        const char* key;
        std::string text;
        bool flag;
        std::int32_t number;
    };
    const Case cases[] = {
        {"missing", "d", true, 42},  {"s", "12", true, 42}, {"b", "d", false, 42},
        {"i", "d", true, -16777182}, {"l", "d", true, 42},  {"f", "d", true, 42},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.key);
        EXPECT_EQ(store.GetString(c.key, "d"), c.text);
        EXPECT_EQ(store.GetBool(c.key, true), c.flag);
        EXPECT_EQ(store.GetInt(c.key, 42), c.number);
    }
}

TEST(MemoryPreferenceStoreTest, StagedWritesBecomeVisibleOnlyAtFinish) {
    MemoryPreferenceStore store(PreferenceMap{{"gone", std::string("x")}});
    store.StartEditing();
    store.SetString("s", "first");
    store.StartEditing(); // continues the same edit
    // Replaces the staged "first", so the finish commits "second" alone.
    store.SetString("s", "second");
    store.SetBool("b", true);
    store.SetInt("i", -1);
    store.Remove("gone");
    EXPECT_TRUE(store.editing());
    // During the edit "s" still reads as missing, and the removed "gone" still has its old value.
    EXPECT_EQ(store.GetString("s", "d"), "d");
    EXPECT_EQ(store.GetString("gone", "d"), "x");

    store.FinishEditing();
    EXPECT_FALSE(store.editing());
    // Comparing the whole map also shows that "gone" was removed.
    EXPECT_EQ(store.Snapshot(),
              (PreferenceMap{{"s", std::string("second")}, {"b", true}, {"i", std::int32_t{-1}}}));
    store.FinishEditing(); // no edit open: nothing happens
    EXPECT_EQ(store.GetString("s", "d"), "second");
}

TEST(MemoryPreferenceStoreTest, WritesWithoutAnOpenEditThrow) {
    MemoryPreferenceStore store;
    EXPECT_THROW(store.SetString("k", "v"), std::logic_error);
    EXPECT_THROW(store.SetBool("k", true), std::logic_error);
    EXPECT_THROW(store.SetInt("k", 1), std::logic_error);
    EXPECT_THROW(store.Remove("k"), std::logic_error);
    store.StartEditing();
    store.SetInt("k", 1);
    store.FinishEditing();
    EXPECT_THROW(store.SetInt("k", 2), std::logic_error); // the edit is closed again
    // The SetInt that threw has changed nothing: the value is still 1.
    EXPECT_EQ(store.GetInt("k", 0), 1);
}

TEST(MemoryPreferenceStoreTest, DeleteAllClearsValuesAndDropsTheStagedEdit) {
    MemoryPreferenceStore store(PreferenceMap{{"a", true}, {"b", std::string("x")}});
    store.StartEditing();
    store.SetString("c", "staged");
    // Takes effect without a finish and closes the edit, so the FinishEditing below finds nothing
    // to commit and "c" stays missing.
    store.DeleteAll();
    EXPECT_TRUE(store.Snapshot().empty());
    EXPECT_FALSE(store.editing());
    store.FinishEditing();
    EXPECT_EQ(store.GetString("c", "d"), "d");
}

TEST(MemoryPreferenceStoreTest, SnapshotIsACopy) {
    MemoryPreferenceStore store(PreferenceMap{{"a", true}});
    PreferenceMap copy = store.Snapshot();
    copy["a"] = false;
    EXPECT_TRUE(store.GetBool("a", false));
}

TEST(PreferenceStoreTest, KindNamesAreTheXmlElementNames) {
    struct Case {
        PreferenceValue value;
        const char* name;
    };
    const Case cases[] = {{std::string(), "string"}, {false, "boolean"},
                          {std::int32_t{0}, "int"},  {std::int64_t{0}, "long"},
                          {0.0f, "float"},           {std::set<std::string>{}, "set"}};
    for (const Case& c : cases) {
        EXPECT_STREQ(PreferenceKindName(c.value), c.name);
    }
}

TEST(PreferenceStoreTest, TextPreviewKeepsShortTextsAndCutsLongOnesAtACharacter) {
    struct Case {
        std::string text;
        std::size_t maxBytes;
        std::string preview;
    };
    // A text of exactly maxBytes stays whole. In the fourth row byte 8 is the first half of a
    // two-byte character, so the cut moves back to 7 bytes; the count is the full size, 7 + 2 + 2
    // = 11.
    const Case cases[] = {
        {"", 8, ""},
        {"12345678", 8, "12345678"},
        {"123456789", 8, "12345678... (9 bytes)"},
        {"1234567\xc3\xa9xx", 8, "1234567... (11 bytes)"}, // é would be split
        {std::string(100'000'000, 'x'), 4, "xxxx... (100000000 bytes)"},
    };
    for (const Case& c : cases) {
        // Traces the preview, since one of the texts is 100 million bytes long.
        SCOPED_TRACE(c.preview);
        EXPECT_EQ(PreferenceTextPreview(c.text, c.maxBytes), c.preview);
    }
}

} // namespace
} // namespace wp
