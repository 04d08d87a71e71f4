/*
 * Loads the application's font aliases into fontconfig once and builds the single Pango context
 * that all text is laid out with. describe turns a text format into a Pango font description,
 * filling any unset field with a default.
 */
#include "platform/text/FontLibrary.h"

#include <fontconfig/fontconfig.h>
#include <pango/pangocairo.h>

#include <iostream>

namespace platform {

namespace {
// Runs once, from the static in context().
PangoContext* makeContext() {
    const char* path = TAVOLEX_ASSET_DIR "/fonts.conf";
    FcConfig* config = FcConfigGetCurrent();
    // Without the aliases text still renders, with the system's substitutes.
    if (!config || !FcConfigParseAndLoad(config, reinterpret_cast<const FcChar8*>(path), FcTrue))
        std::cerr << "tavolex: cannot load the font aliases from " << path << "\n";

    // A map of our own, made after the aliases are in, so no earlier lookup is cached in it.
    PangoFontMap* map = pango_cairo_font_map_new();
    // The context keeps its own reference to the map, so the local reference can be dropped.
    PangoContext* context = pango_font_map_create_context(map);
    g_object_unref(map);

    cairo_font_options_t* options = cairo_font_options_create();
    // Unhinted metrics, no hinting and grey antialiasing, together with unrounded glyph positions
    // below, keep layouts independent of the scale they are drawn at.
    cairo_font_options_set_hint_metrics(options, CAIRO_HINT_METRICS_OFF);
    cairo_font_options_set_hint_style(options, CAIRO_HINT_STYLE_NONE);
    cairo_font_options_set_antialias(options, CAIRO_ANTIALIAS_GRAY);
    pango_cairo_context_set_font_options(context, options);
    cairo_font_options_destroy(options);
    pango_context_set_round_glyph_positions(context, FALSE);
    return context;
}
}  // namespace

PangoContext* FontLibrary::context() {
    // Created on the first call and never freed; every later call returns the same context.
    static PangoContext* context = makeContext();
    return context;
}

FontDescriptionPtr FontLibrary::describe(const TextFormat& format) {
    FontDescriptionPtr d(pango_font_description_new(), &pango_font_description_free);
    // Unset fields fall back to "_sans", 12 pixels and normal weight; the size is absolute, in
    // pixels times PANGO_SCALE.
    pango_font_description_set_family(d.get(), format.font.value_or("_sans").c_str());
    pango_font_description_set_absolute_size(d.get(), format.size.value_or(12) * PANGO_SCALE);
    pango_font_description_set_weight(d.get(), format.bold.value_or(false) ? PANGO_WEIGHT_BOLD : PANGO_WEIGHT_NORMAL);
    return d;
}

}  // namespace platform
