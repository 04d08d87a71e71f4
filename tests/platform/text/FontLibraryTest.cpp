#include "platform/text/FontLibrary.h"

#include <gtest/gtest.h>

#include <memory>
#include <set>
#include <string>

using namespace platform;

namespace {

// Appends every code point from first to last inclusive as UTF-8; g_unichar_to_utf8 writes at most
// six bytes into buf and returns how many it wrote.
std::string utf8Range(gunichar first, gunichar last) {
    std::string s;
    for (gunichar c = first; c <= last; ++c) {
        char buf[6];
        s.append(buf, static_cast<std::size_t>(g_unichar_to_utf8(c, buf)));
    }
    return s;
}

struct Laid {
    int unknownGlyphs;
    std::set<std::string> families;  // faces that actually drew the text
};

Laid layOut(const std::string& font, const std::string& text) {
    // The unique_ptr pairs the layout with g_object_unref, so it is released on every return path.
    std::unique_ptr<PangoLayout, decltype(&g_object_unref)> layout(pango_layout_new(FontLibrary::context()),
                                                                  &g_object_unref);
    pango_layout_set_font_description(layout.get(), FontLibrary::describe(TextFormat(font, 30)).get());
    pango_layout_set_text(layout.get(), text.data(), static_cast<int>(text.size()));
    Laid out{pango_layout_get_unknown_glyphs_count(layout.get()), {}};
    PangoLayoutIter* it = pango_layout_get_iter(layout.get());
    // The iterator starts on the first run, hence do-while; at line ends the readonly run is null
    // and is skipped by the if.
    do {
        if (PangoLayoutRun* run = pango_layout_iter_get_run_readonly(it)) {
            // pango_font_describe returns a new description owned by the caller, which
            // FontDescriptionPtr frees.
            FontDescriptionPtr d(pango_font_describe(run->item->analysis.font), &pango_font_description_free);
            out.families.insert(pango_font_description_get_family(d.get()));
        }
    } while (pango_layout_iter_next_run(it));
    pango_layout_iter_free(it);
    return out;
}

TEST(FontLibraryTest, NamesReachTheirFaces) {
    struct Case {
        const char* name;
        const char* face;
    } cases[] = {
        {"TypeWriter", "FreeMono"},
        {"Dakota", "Dancing Script"},
        {"Arial", "Liberation Sans"},
        {"_sans", "DejaVu Sans"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Laid laid = layOut(c.name, "Tavolex");
        // Comparing against a one-element set fails if any run was drawn by a second face.
        EXPECT_EQ(laid.families, std::set<std::string>{c.face});
    }
}

TEST(FontLibraryTest, FacesDrawTheirTextWithoutMissingGlyphs) {
    const std::string german = "äöüÄÖÜß €";
    struct Case {
        const char* name;
        const char* face;
        std::string text;
    } cases[] = {
        {"Dakota", "Dancing Script", german},
        {"TypeWriter", "FreeMono", german},
        {"TypeWriter", "FreeMono", utf8Range(0x0100, 0x017F)},  // Latin Extended-A
        {"TypeWriter", "FreeMono", "₀₁₂³⁴⁵ – “” … • ﬁﬂ ờ"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.name) + ": " + c.text);
        Laid laid = layOut(c.name, c.text);
        EXPECT_EQ(laid.unknownGlyphs, 0);
        // No other face stood in for a letter the chosen face lacks.
        EXPECT_EQ(laid.families, std::set<std::string>{c.face});
    }
}

TEST(FontLibraryTest, BoldAndSizeReachTheDescription) {
    TextFormat f("Arial", 33, 0x102030, true);
    FontDescriptionPtr d = FontLibrary::describe(f);
    EXPECT_STREQ(pango_font_description_get_family(d.get()), "Arial");
    EXPECT_TRUE(pango_font_description_get_size_is_absolute(d.get()));
    // An absolute size is stored in Pango units, so 33 pixels reads back as 33 * PANGO_SCALE, that
    // is 33792.
    EXPECT_EQ(pango_font_description_get_size(d.get()), 33 * PANGO_SCALE);
    EXPECT_EQ(pango_font_description_get_weight(d.get()), PANGO_WEIGHT_BOLD);
}

}  // namespace
