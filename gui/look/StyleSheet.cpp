/*
 * Turns one seed colour into the whole look of the interface: a palette, the colour ids of the
 * product and of JUCE's widgets, recoloured icons, and the typefaces. The constructor makes empty
 * icons, sets the colours that do not follow the seed, then runs setColourScheme, which can be
 * called again later with another seed. Each such call rebuilds the palette first, and the steps
 * after it read only that palette and the fixed table. The typefaces are held through a shared
 * pointer, so sheets alive at the same time use one loaded pair. Views reach the colours through
 * the static lookups, which fall back on the fixed table when a look and feel does not specify an
 * id.
 */
#include "gui/look/StyleSheet.h"

#include "framework/processor/ProcessorPanels.h"
#include "gui/look/DirectPixelRenderer.h"
#include "resources/IconArt.h"

#include <juce_audio_utils/juce_audio_utils.h>

#if MORVEL_UI_FONT_POPPINS || MORVEL_UI_FONT_DEJAVU
 #include "MorvelFonts.h"
#endif

namespace
{
    /** An embedded interface font by whether it is the italic one, or null. */
    juce::Typeface::Ptr loadEmbeddedFace (bool italic)
    {
       #if MORVEL_UI_FONT_POPPINS || MORVEL_UI_FONT_DEJAVU
        // The first file whose style matches is the one used, so the order of the embedded
        // resources decides between several files of the same style.
        for (int i = 0; i < MorvelFonts::namedResourceListSize; ++i)
        {
            // The two lists run in parallel: originalFilenames holds the file name, with the style
            // in it, and namedResourceList holds the identifier that getNamedResource expects at
            // the same index.
            const juce::String file (MorvelFonts::originalFilenames[i]);
            // Font families name their slanted cut either way, so both words count as italic; a
            // file with neither word counts as upright.
            const auto isItalicFile = file.containsIgnoreCase ("Italic") || file.containsIgnoreCase ("Oblique");

            if (isItalicFile != italic)
                continue;

            // Filled in by getNamedResource; the typeface is made from this many bytes.
            int size = 0;

            // A name without data moves on to the next file instead of ending the search.
            if (const auto* data = MorvelFonts::getNamedResource (MorvelFonts::namedResourceList[i], size))
                return juce::Typeface::createSystemTypefaceFor (data, (size_t) size);
        }
       #else
        juce::ignoreUnused (italic);
       #endif

        // Null is an ordinary result here, for a build without an embedded font or without a file
        // of this style; the Typefaces constructor puts a substitute in its place.
        return nullptr;
    }

    // Resolves a recipe's symbolic paint. Only p1 to p5, accent and text follow the palette; the
    // other paints stay the same under every seed.
    juce::Colour paintColour (IconArt::Paint paint, const StyleSheet::Palette& p)
    {
        using IconArt::Paint;

        // The switch has no default label, so a compiler that checks enum switches can point out
        // an enumerator added to Paint but not handled here.
        switch (paint)
        {
            case Paint::none:      return juce::Colours::transparentBlack;
            case Paint::p1:        return p.p1;
            case Paint::p2:        return p.p2;
            case Paint::p3:        return p.p3;
            case Paint::p4:        return p.p4;
            case Paint::p5:        return p.p5;
            case Paint::accent:    return p.accent;
            case Paint::text:      return p.text;
            case Paint::white:     return juce::Colours::white;
            case Paint::lightBlue: return juce::Colours::lightblue;
            case Paint::grey:      return juce::Colours::grey;
            case Paint::green:     return juce::Colours::green;
            case Paint::gold:      return juce::Colours::gold;
            case Paint::red:       return juce::Colours::red;
            case Paint::blue:      return juce::Colours::blue;
            case Paint::lightGrey: return juce::Colours::lightgrey;
            case Paint::goldenrod: return juce::Colours::goldenrod;
            case Paint::yellow:    return juce::Colours::yellow;
            case Paint::orange:    return juce::Colours::orange;
            case Paint::black:     return juce::Colours::black;
        }

        // Reached only by a value that none of the cases names; it paints nothing, like
        // Paint::none.
        return juce::Colours::transparentBlack;
    }

    /** Four vertical strokes with a cross-stroke each at a random height (2-17). */
    juce::Path makeRandomStrokes (juce::Random& random)
    {
        juce::Path path;

        // x takes the values 5, 10, 15 and 20, one for each stroke.
        for (int x = 5; x <= 20; x += 5)
        {
            // The end of a juce::Range is exclusive, so 18 gives 17 at most and the cross-stroke
            // stays inside the stroke's length of 0 to 20.
            const auto y = (float) random.nextInt ({ 2, 18 });
            path.startNewSubPath ((float) x, 0.0f);
            path.lineTo ((float) x, 20.0f);
            // A new sub-path lifts the pen; without it the cross-stroke would be joined to the
            // foot of the vertical one. It reaches 1.5 to either side, so the stroke at x = 5 is
            // crossed from 3.5 to 6.5.
            path.startNewSubPath ((float) x - 1.5f, y);
            path.lineTo ((float) x + 1.5f, y);
        }

        return path;
    }

    /** A line through 40 random values in -100..100, scaled into a 200 x 100 box. */
    juce::Path makeRandomWave (juce::Random& random)
    {
        juce::Path path;
        constexpr int numPoints = 40;

        for (int i = 0; i < numPoints; ++i)
        {
            // nextInt (201) gives 0 to 200, so both -100 and 100 can occur.
            const auto value = (float) (random.nextInt (201) - 100);
            // Dividing by numPoints - 1 puts the last point exactly on the right edge: i = 39
            // gives 200, and i = 0 gives 0.
            const auto x = 200.0f * (float) i / (float) (numPoints - 1);
            // Flipped, because y grows downwards: 100 lands at 0 (the top), 0 at 50 and -100 at
            // 100 (the bottom).
            const auto y = 50.0f - value * 0.5f;

            if (i == 0)
                path.startNewSubPath (x, y);
            else
                path.lineTo (x, y);
        }

        return path;
    }
}

//==============================================================================
StyleSheet::Typefaces::Typefaces()
    : regular (loadEmbeddedFace (false)),
      italic (loadEmbeddedFace (true))
{
    // Without an embedded upright face, the system's default sans serif stands in. The height of
    // 12 only serves to build the Font for the lookup.
    if (regular == nullptr)
        regular = juce::Font::getDefaultTypefaceForFont (juce::Font (juce::Font::getDefaultSansSerifFontName(), 12.0f, juce::Font::plain));

    // Must come after the regular face has its substitute, or italic could copy a null pointer.
    // Italic text is then drawn upright.
    if (italic == nullptr)
        italic = regular;
}

// Hands out the typefaces shared by the sheets now alive. They are loaded on the first call and
// released with their last owner, after which the next call loads them afresh.
std::shared_ptr<StyleSheet::Typefaces> StyleSheet::Typefaces::get()
{
    static juce::SpinLock lock;
    // A weak pointer, so that this static does not itself keep the typefaces alive until the
    // process ends.
    static std::weak_ptr<Typefaces> live;

    // Held over both the look and the making, so two threads calling at once cannot each load a
    // pair.
    const juce::SpinLock::ScopedLockType sl (lock);

    if (auto existing = live.lock())
        return existing;

    auto made = std::make_shared<Typefaces>();
    live = made;
    return made;
}

// Decided when the program is built, by the font chosen for it; it does not look at the typeface
// that was loaded.
bool StyleSheet::Typefaces::arePoppins() noexcept
{
   #if MORVEL_UI_FONT_POPPINS
    return true;
   #else
    return false;
   #endif
}

//==============================================================================
StyleSheet::StyleSheet()
    : typefaces (Typefaces::get())
{
    // createIcons writes through these pointers without a null check, so they must exist before
    // setColourScheme runs. They are not replaced afterwards.
    for (auto& icon : icons)
        icon = std::make_unique<juce::DrawablePath>();

    // Called here only and not by setColourScheme, since these colours do not depend on the seed.
    setFixedColours();
    setColourScheme (getDefaultSeed());
    setDefaultSansSerifTypeface (typefaces->regular);
}

StyleSheet::~StyleSheet() = default;

juce::Colour StyleSheet::getDefaultSeed()
{
    // A brightness of 0.1 takes the dark branch of makePalette, where p1 gets a brightness of
    // about 0.1 * 0.3 + 0.1 = 0.13.
    return juce::Colours::skyblue.withBrightness (0.1f).withSaturation (0.25f);
}

//==============================================================================
StyleSheet::Palette StyleSheet::makePalette (juce::Colour seed)
{
    // Derives every shade from the seed in steps that build on each other, so the order of the
    // assignments matters: first the brightness ladder, then the text, then saturation and hue,
    // and last the accent and the mixes.
    Palette p;
    // Any transparency of the seed is dropped, so the shades made from it are opaque too.
    p.base = p.seed = seed.withAlpha (1.0f);

    const auto brightness = p.base.getBrightness();
    const auto saturation = p.base.getSaturation();

    // A light seed steps darker from p1 through p3 and p4 to p5, a dark one steps brighter. In
    // both, p2 is a darker companion of p1.
    if (brightness >= 0.5f)
    {
        // Squeezes the upper half of the brightness range into 0.5 to 0.665: a seed at 0.5 stays
        // at 0.5, and one at 1.0 comes down to 0.665, which leaves room for the ladder.
        p.p1 = p.base.withBrightness ((float) (((double) brightness - 0.5) * 0.33 + 0.5));
        p.p2 = p.p1.withMultipliedBrightness (0.3f);
        p.p3 = p.p1.darker (0.1f);
        p.p4 = p.p3.darker (0.25f);
        p.p5 = p.p4.darker (0.4f);
    }
    else
    {
        // Lifts the darkest seeds and holds back the others: brightness 0 gives 0.1, and just
        // under 0.5 gives just under 0.25, so that even a black seed yields distinguishable steps.
        p.p1 = p.base.withBrightness (brightness * 0.3f + 0.1f);
        p.p2 = p.p1.darker (0.25f);
        p.p3 = p.p1.brighter (0.1f);
        p.p4 = p.p3.brighter (0.25f);
        p.p5 = p.p4.brighter (0.1f);
    }

    // Taken from p4 before its saturation and hue are changed below; moving this line down would
    // tint the text differently. It is slightly see-through, with an alpha of 0.9.
    p.text = p.p4.withLightness (0.95f).withAlpha (0.9f);
    p.text2 = p.text3 = p.text;

    // The brightness steps are done, so each shade now reads only itself and the seed's
    // saturation. p5 keeps the seed's full saturation, p3 and p4 get 80 % of it with the hue
    // turned by 0.02 of a circle (7.2 degrees), p1 and p2 get 60 % and twice that turn.
    p.p5 = p.p5.withSaturation (saturation);
    p.p4 = p.p4.withSaturation (saturation * 0.8f).withRotatedHue (0.02f);
    p.p3 = p.p3.withSaturation (saturation * 0.8f).withRotatedHue (0.02f);
    p.p1 = p.p1.withSaturation (saturation * 0.6f).withRotatedHue (0.04f);
    p.p2 = p.p2.withSaturation (saturation * 0.6f).withRotatedHue (0.04f);

    // The hue opposite the seed's. The saturation is held at 0.5 or more, so a grey seed still
    // gets a coloured accent, and a brightness of 0.8 keeps it visible whatever the seed's own; 15
    // % goldenrod is then mixed in.
    p.accent = p.base.withRotatedHue (0.5f)
                     .withSaturation (juce::jlimit (0.5f, 1.0f, saturation))
                     .withBrightness (0.8f)
                     .interpolatedWith (juce::Colours::goldenrod, 0.15f);

    // The number is the accent's share: mix25 is mostly text, mix75 mostly accent.
    p.mix25 = p.text.interpolatedWith (p.accent, 0.25f);
    p.mix50 = p.text.interpolatedWith (p.accent, 0.5f);
    p.mix75 = p.text.interpolatedWith (p.accent, 0.75f);
    // Copied after the change of saturation and hue, so it equals the final p4.
    p.p4copy = p.p4;
    return p;
}

// The order counts. The palette feeds all the other steps; setColourIds must precede
// setWidgetColours, which looks up linkTextColourId; and setSchemeColours must precede it as well,
// because JUCE resets its widget colours whenever a scheme is set.
void StyleSheet::setColourScheme (juce::Colour seed)
{
    palette = makePalette (seed);
    setColourIds();
    setSchemeColours();
    createIcons();
    setWidgetColours();
}

void StyleSheet::setColourIds()
{
    const auto& p = palette;

    // The hues taken from getFixedColourDefault do not vary with the seed, but they are written
    // again at each scheme change, so a setColour made on one of these ids lasts only until the
    // next one.
    const std::pair<int, juce::Colour> ids[] =
    {
        { backgroundColourId,          p.p1 },
        { secondaryFillColourId,       p.p3 },
        { surfaceColourId,             p.p5 },
        { backgroundCompanionColourId, p.p2 },
        { stepColourId,                p.p3 },
        { accentColourId,              p.accent },
        { textColourId,                p.text },
        { text2ColourId,               p.text2 },
        { tintedTextColourId,          p.mix25 },
        { mix50ColourId,               p.mix50 },
        { mix75ColourId,               p.mix75 },
        { deepShadeColourId,           p.p3.darker (0.4f) },
        { strongStepColourId,          p.p5 },
        { shadowColourId,              p.p2.darker (0.4f) },
        { strokeColourId,              p.p4 },
        { seedColourId,                p.base },
        { spareStepColourId,           p.p4copy },
        { linkTextColourId,            juce::Colour (0xffaaaaee).interpolatedWith (p.text, 0.3f) },
        { redColourId,                 getFixedColourDefault (redColourId) },
        { greenColourId,               getFixedColourDefault (greenColourId) },
        { blueColourId,                getFixedColourDefault (blueColourId) },
        { greyColourId,                getFixedColourDefault (greyColourId) },
        { muteColourId,                getFixedColourDefault (muteColourId) },
        { soloColourId,                getFixedColourDefault (soloColourId) },
        { orangeRedColourId,           getFixedColourDefault (orangeRedColourId) },
        { panelFillColourId,           p.mix25.withAlpha (0.15f) },
        { lightPanelColourId,          p.mix50.withLightness (0.9f) },
        { whiteColourId,               getFixedColourDefault (whiteColourId) },
        { trackBackgroundColourId,     p.p2 },
    };

    for (const auto& [id, colour] : ids)
        setColour (id, colour);

    // The range includes its last id.
    for (int id = firstSpareTextColourId; id <= lastSpareTextColourId; ++id)
        setColour (id, p.text3);
}

//==============================================================================
namespace
{
    /** The fixed colours' table: every hue the views use that does not follow the seed. */
    const std::pair<int, juce::Colour> fixedColours[] =
    {
        { StyleSheet::shadeColourId,           juce::Colours::black },
        { StyleSheet::paleColourId,            juce::Colours::lightgrey },
        { StyleSheet::darkGreyColourId,        juce::Colours::darkgrey },
        { StyleSheet::midiLearnColourId,       juce::Colours::green },
        { StyleSheet::midiMappedColourId,      juce::Colours::orange },
        { StyleSheet::recordingColourId,       juce::Colours::red },
        { StyleSheet::limitRangeColourId,      juce::Colours::yellow },
        { StyleSheet::favouriteColourId,       juce::Colours::yellow },
        { StyleSheet::goldColourId,            juce::Colours::gold },
        { StyleSheet::goldenrodColourId,       juce::Colours::goldenrod },
        { StyleSheet::darkGoldenrodColourId,   juce::Colours::darkgoldenrod },
        { StyleSheet::confirmColourId,         juce::Colours::green },
        { StyleSheet::warningColourId,         juce::Colours::orange },
        { StyleSheet::errorColourId,           juce::Colours::darkred },
        { StyleSheet::meterFloorColourId,      juce::Colours::darkgreen },
        { StyleSheet::meterLowColourId,        juce::Colours::green },
        { StyleSheet::meterMidColourId,        juce::Colours::yellow },
        { StyleSheet::meterHighColourId,       juce::Colours::orange },
        { StyleSheet::meterClipColourId,       juce::Colours::red },
        { StyleSheet::spectrumBaseColourId,    juce::Colours::purple },
        { StyleSheet::spectrumMarkColourId,    juce::Colours::orange },
        { StyleSheet::automationColourId,      juce::Colours::purple },
        { StyleSheet::polyColourId,            juce::Colours::purple },
        { StyleSheet::polyTextColourId,        juce::Colours::pink },
        { StyleSheet::panelSwitchColourId,     juce::Colours::orange },
        { StyleSheet::midiSourceColourId,      juce::Colours::purple },
        { StyleSheet::infoColourId,            juce::Colours::lightblue },
        { StyleSheet::menuHueColourId,         juce::Colours::lightblue },
        { StyleSheet::compressColourId,        juce::Colours::green },
        { StyleSheet::expandColourId,          juce::Colours::teal },
        { StyleSheet::upwardColourId,          juce::Colours::orange },
        { StyleSheet::downwardColourId,        juce::Colours::brown },
        { StyleSheet::midSideColourId,         juce::Colours::darkblue },
        { StyleSheet::peakColourId,            juce::Colours::darkred },
        { StyleSheet::rmsColourId,             juce::Colours::lightgreen },
        { StyleSheet::inputViewColourId,       juce::Colours::green },
        { StyleSheet::responseViewColourId,    juce::Colours::blue },
        { StyleSheet::responseIconColourId,    juce::Colours::lightblue },
        { StyleSheet::detectorEqColourId,      juce::Colours::yellowgreen },
        { StyleSheet::chorusDelayColourId,     juce::Colours::yellowgreen },
        { StyleSheet::grainColourId,           juce::Colours::lightcyan },
        { StyleSheet::grainEdgeColourId,       juce::Colours::skyblue },
        { StyleSheet::ringBody1ColourId,       juce::Colours::darkred },
        { StyleSheet::ringBody2ColourId,       juce::Colours::darkgreen },
        { StyleSheet::ringBody3ColourId,       juce::Colours::darkblue },
        { StyleSheet::ringText1ColourId,       juce::Colours::red },
        { StyleSheet::ringText2ColourId,       juce::Colours::green },
        { StyleSheet::ringText3ColourId,       juce::Colours::blue },
        { StyleSheet::eqEnableColourId,        juce::Colours::orange },
        { StyleSheet::crushNoiseColourId,      juce::Colours::orange },
        { StyleSheet::crushTickColourId,       juce::Colours::lightgreen },
        { StyleSheet::seqStepColourId,         juce::Colours::orange },
        { StyleSheet::seqRecordingColourId,    juce::Colours::orangered },
        { StyleSheet::feedbackNoticeColourId,  juce::Colours::darkorange },
        { StyleSheet::feedbackGlowColourId,    juce::Colours::orange },

        // The hue ids among the product's colour ids.
        { StyleSheet::redColourId,             juce::Colours::red },
        { StyleSheet::greenColourId,           juce::Colours::green },
        { StyleSheet::blueColourId,            juce::Colours::blue },
        { StyleSheet::greyColourId,            juce::Colours::grey },
        { StyleSheet::muteColourId,            juce::Colours::yellow },
        { StyleSheet::soloColourId,            juce::Colours::lightblue },
        { StyleSheet::orangeRedColourId,       juce::Colours::orangered },
        { StyleSheet::whiteColourId,           juce::Colours::white },
    };
}

// Reads the table, not any sheet, so colours overridden with setColour do not show here. An id
// that is not in the table gives black, which looks the same as an entry that is black.
juce::Colour StyleSheet::getFixedColourDefault (int colourId)
{
    for (const auto& [id, colour] : fixedColours)
        if (id == colourId)
            return colour;

    return juce::Colours::black;
}

// A colour set on the component or on its look and feel wins; the table's entry is used only when
// neither specifies the id.
juce::Colour StyleSheet::fixedColour (const juce::Component& c, int colourId)
{
    return findColourOr (c, colourId, getFixedColourDefault (colourId));
}

// For callers without a component at hand: asks the default look and feel, and goes straight to
// the table when that is not a StyleSheet or does not specify the id.
juce::Colour StyleSheet::fixedColour (int colourId)
{
    if (auto* sheet = getDefault())
        if (sheet->isColourSpecified (colourId))
            return sheet->findColour (colourId);

    return getFixedColourDefault (colourId);
}

void StyleSheet::setFixedColours()
{
    // Ids below firstFixedColourId are passed over; the hue ids at the end of the table are set by
    // setColourIds instead.
    for (const auto& [id, colour] : fixedColours)
        if (id >= firstFixedColourId)
            setColour (id, colour);
}

void StyleSheet::setSchemeColours()
{
    using UI = juce::LookAndFeel_V4::ColourScheme::UIColour;

    // Starts from JUCE's dark scheme, whose values remain for the UI colours not replaced below.
    auto scheme = juce::LookAndFeel_V4::getDarkColourScheme();
    scheme.setUIColour (UI::windowBackground, palette.p1);
    scheme.setUIColour (UI::widgetBackground, palette.p1);
    scheme.setUIColour (UI::menuText, palette.text);
    // The widget colours JUCE derives from these three come out yellow or green unless
    // setWidgetColours sets them afterwards, so an id left out there stands out on the screen.
    scheme.setUIColour (UI::defaultText, juce::Colours::yellow);
    scheme.setUIColour (UI::defaultFill, juce::Colours::green);
    scheme.setUIColour (UI::menuBackground, juce::Colours::green);
    // Qualified because StyleSheet's own setColourScheme, which takes a seed, hides the inherited
    // one. The call also rewrites JUCE's widget colours from the scheme.
    juce::LookAndFeel_V4::setColourScheme (scheme);
}

void StyleSheet::setWidgetColours()
{
    // Lays the palette over the colours JUCE has just derived. withAlpha replaces an alpha rather
    // than multiplying it, so p.text.withAlpha (0.4f) has 0.4 and not 0.9 * 0.4.
    const auto& p = palette;
    const auto clear = juce::Colours::transparentBlack;
    // For the slider's text box: the colour darkened, then given an alpha of 0.85 whatever it had
    // before.
    const auto boxShade = [] (juce::Colour c) { return c.darker (0.4f).withAlpha (0.85f); };

    const std::pair<int, juce::Colour> ids[] =
    {
        { juce::FileSearchPathListComponent::backgroundColourId, p.p4 },
        { juce::ResizableWindow::backgroundColourId,       p.p4 },
        { juce::DocumentWindow::textColourId,              p.text },
        { juce::AlertWindow::outlineColourId,              p.p4 },
        { juce::AlertWindow::backgroundColourId,           p.p1 },
        { juce::AlertWindow::textColourId,                 p.text },
        { juce::ProgressBar::backgroundColourId,           p.p1 },
        { juce::CaretComponent::caretColourId,             p.text },
        { juce::TextEditor::backgroundColourId,            p.p1 },
        { juce::TextEditor::textColourId,                  p.text },
        { juce::TextEditor::highlightColourId,             p.text.withAlpha (0.4f) },
        { juce::TextEditor::highlightedTextColourId,       p.text },
        { juce::TextEditor::focusedOutlineColourId,        p.p5 },
        { juce::TextEditor::outlineColourId,               p.p4 },
        { juce::ListBox::backgroundColourId,               p.p2 },
        { juce::ListBox::outlineColourId,                  p.p5 },
        { juce::ListBox::textColourId,                     p.text },
        { juce::FileChooserDialogBox::titleTextColourId,   p.text },
        { juce::DirectoryContentsDisplayComponent::textColourId,      p.text.withBrightness (0.8f) },
        { juce::DirectoryContentsDisplayComponent::highlightColourId, p.p3 },
        { juce::ScrollBar::trackColourId,                  clear },
        { juce::ScrollBar::thumbColourId,                  p.p4 },
        { juce::ScrollBar::backgroundColourId,             clear },
        { juce::ComboBox::backgroundColourId,              p.p2.withAlpha (0.75f) },
        { juce::ComboBox::textColourId,                    p.text.withBrightness (0.8f) },
        { juce::ComboBox::outlineColourId,                 p.p5 },
        { juce::ComboBox::buttonColourId,                  p.p5 },
        { juce::ComboBox::arrowColourId,                   p.p4 },
        { juce::TabbedButtonBar::frontTextColourId,        p.accent },
        { juce::TabbedButtonBar::frontOutlineColourId,     p.p3.withMultipliedBrightness (1.3f) },
        { juce::TabbedButtonBar::tabTextColourId,          p.text },
        { juce::TabbedButtonBar::tabOutlineColourId,       p.p3 },
        { juce::TabbedComponent::outlineColourId,          clear },
        { juce::TabbedComponent::backgroundColourId,       clear },
        { juce::Label::backgroundColourId,                 clear },
        { juce::Label::textColourId,                       p.text },
        { juce::Label::outlineColourId,                    clear },
        { juce::PopupMenu::backgroundColourId,             p.p2.withAlpha (0.99f) },
        { juce::PopupMenu::textColourId,                   p.text },
        { juce::PopupMenu::headerTextColourId,             p.text.brighter (0.4f) },
        { juce::PopupMenu::highlightedBackgroundColourId,  p.p5.withAlpha (0.5f) },
        { juce::PopupMenu::highlightedTextColourId,        p.text.brighter (0.4f) },
        { juce::Slider::rotarySliderOutlineColourId,       p.p3.brighter (0.4f) },
        { juce::Slider::rotarySliderFillColourId,          p.p3.brighter (0.4f) },
        { juce::Slider::thumbColourId,                     p.p1.withBrightness (0.8f) },
        { juce::Slider::trackColourId,                     p.p1.withBrightness (0.66f) },
        { juce::Slider::textBoxBackgroundColourId,         boxShade (p.p1) },
        { juce::Slider::textBoxTextColourId,               boxShade (p.text) },
        { juce::Slider::textBoxHighlightColourId,          boxShade (p.text) },
        { juce::Slider::textBoxOutlineColourId,            boxShade (p.p4) },
        { juce::Slider::backgroundColourId,                p.p2 },
        { juce::TreeView::backgroundColourId,              p.p3 },
        { juce::TreeView::oddItemsColourId,                p.p3.withRotatedHue (0.02f) },
        { juce::TreeView::evenItemsColourId,               p.p3.withRotatedHue (-0.02f) },
        { juce::TreeView::selectedItemBackgroundColourId,  p.p4 },
        { juce::TextButton::buttonColourId,                p.p4.withAlpha (0.5f) },
        { juce::TextButton::buttonOnColourId,              p.p4 },
        { juce::TextButton::textColourOffId,               p.text },
        { juce::TextButton::textColourOnId,                p.text.withMultipliedBrightness (1.3f) },
        { juce::MidiKeyboardComponent::whiteNoteColourId,  p.p4.withBrightness (0.75f) },
        { juce::MidiKeyboardComponent::blackNoteColourId,  p.p4.withBrightness (0.1f) },
        { juce::MidiKeyboardComponent::shadowColourId,     p.p2.withAlpha (0.5f) },
        { juce::MidiKeyboardComponent::keySeparatorLineColourId, p.p2.withAlpha (0.5f) },
        { juce::MidiKeyboardComponent::keyDownOverlayColourId,   p.accent.withAlpha (0.7f) },
        { juce::MidiKeyboardComponent::mouseOverKeyOverlayColourId, p.accent.withAlpha (0.4f) },
        { juce::KeyboardComponentBase::upDownButtonBackgroundColourId, p.p3 },
        { juce::KeyboardComponentBase::upDownButtonArrowColourId,      p.text },
        { juce::TooltipWindow::backgroundColourId,         p.p1 },
        { juce::TooltipWindow::outlineColourId,            p.p4 },
        { juce::TooltipWindow::textColourId,               p.text },
        { juce::HyperlinkButton::textColourId,             findColour (linkTextColourId) },
    };

    for (const auto& [id, colour] : ids)
        setColour (id, colour);
}

//==============================================================================
void StyleSheet::createIcons()
{
    // The two random icons are drawn anew at each scheme change, so their shapes differ from one
    // call to the next.
    auto& random = juce::Random::getSystemRandom();

    for (int slot = 0; slot < numIcons; ++slot)
    {
        // The random slots need their recipe too: only the shape is made here, while fill, stroke
        // and thickness still come from it.
        const auto& recipe = IconArt::getRecipe (slot);
        // Changed in place, so a reference obtained from getIcon stays valid across a scheme
        // change and shows the new colours.
        auto& icon = *icons[(size_t) slot];

        if (slot == IconArt::randomStrokesSlot)
            icon.setPath (makeRandomStrokes (random));
        else if (slot == IconArt::randomWaveSlot)
            icon.setPath (makeRandomWave (random));
        else
            icon.setPath (juce::Drawable::parseSVGPath (recipe.svgPath));

        // The drawable stores finished colours, not the recipe's symbolic paints, which is why a
        // new palette means going through the icons again.
        icon.setFill (paintColour (recipe.fill, palette));
        icon.setStrokeFill (paintColour (recipe.stroke, palette));
        icon.setStrokeThickness (recipe.thickness);
    }
}

// The icon stays owned by the sheet, and a change made to it is seen by all who use that slot.
juce::DrawablePath& StyleSheet::getIcon (int slot)
{
    jassert (slot >= 0 && slot < numIcons);
    // Where assertions are compiled out, a slot out of range gives the nearest icon: -1 gives the
    // first, numIcons the last.
    return *icons[(size_t) juce::jlimit (0, numIcons - 1, slot)];
}

// Returns a copy that the caller may transform freely. Unlike getIcon, a slot out of range is
// accepted and gives an empty path.
juce::Path StyleSheet::getIconPath (int slot) const
{
    if (slot < 0 || slot >= numIcons)
        return {};

    return icons[(size_t) slot]->getPath();
}

//==============================================================================
StyleSheet* StyleSheet::getDefault()
{
    // Null while the default look and feel is of another class, so callers must check the result.
    return dynamic_cast<StyleSheet*> (&juce::LookAndFeel::getDefaultLookAndFeel());
}

StyleSheet& StyleSheet::installAsDefault()
{
    // Makes repeated calls harmless: a second sheet would replace the first as default and lose
    // the colours set on it.
    if (auto* existing = getDefault())
        return *existing;

    auto* made = new StyleSheet();   // deleted at shutdown (DeletedAtShutdown)
    // JUCE does not take ownership of the default look and feel, so the sheet's lifetime rests on
    // the shutdown deletion alone.
    juce::LookAndFeel::setDefaultLookAndFeel (made);
    return *made;
}

void installProductLookAndFeel()
{
    StyleSheet::installAsDefault();
}

//==============================================================================
juce::Typeface::Ptr StyleSheet::getTypefaceForFont (const juce::Font& font)
{
    // Only the italic flag is looked at: a font's name and weight make no difference to the face
    // chosen here.
    return font.isItalic() ? typefaces->italic : typefaces->regular;
}

std::unique_ptr<juce::LowLevelGraphicsContext> StyleSheet::createGraphicsContext (const juce::Image& imageToRenderOn, juce::Point<int> origin,
                                                                                  const juce::RectangleList<int>& initialClip)
{
    // The image, origin and clip are passed on as received, so painting that asks this look and
    // feel for its context goes through DirectPixelRenderer.
    return std::make_unique<DirectPixelRenderer> (imageToRenderOn, origin, initialClip);
}

juce::Font StyleSheet::makeKernedFont (float height)
{
    // The extra kerning is a proportion of the font's height: at a height of 20, each character is
    // followed by 20 * 0.075 = 1.5 units more space.
    return juce::Font (height, juce::Font::plain).withExtraKerningFactor (0.075f);
}

juce::Colour StyleSheet::findColourOr (const juce::Component& c, int colourId, juce::Colour fallback)
{
    // The check comes first because findColour has no way to report an id that nobody specified:
    // JUCE asserts and returns black. The condition spans both sides of the ||.
    return c.isColourSpecified (colourId) || c.getLookAndFeel().isColourSpecified (colourId) ? c.findColour (colourId) : fallback;
}

// The label's property does two jobs: its value says whether to mask, and its presence says that
// the hook is installed. Assign any other onEditorShow handler before the first call, since a
// later assignment replaces the hook and further calls do not install it again.
void StyleSheet::setPasswordMasking (juce::Label& label, bool shouldMask)
{
    // Must be read before the property is set on the next line, or each label would seem to be
    // hooked already.
    const auto alreadyHooked = label.getProperties().contains (passwordProperty);
    label.getProperties().set (passwordProperty, shouldMask);
    label.repaint();

    // Hooking again would wrap the handler in itself once more at each call; the property just set
    // is all the existing hook needs. A first call with false installs the hook too.
    if (alreadyHooked)
        return;

    // Keeps the handler that was there and runs it first. The label is held by a SafePointer
    // because the lambda is stored and runs long after this call has returned.
    label.onEditorShow = [safe = juce::Component::SafePointer<juce::Label> (&label), previous = label.onEditorShow]
    {
        if (previous != nullptr)
            previous();

        if (safe == nullptr)
            return;

        if (auto* editor = safe->getCurrentTextEditor())
        {
            // Read each time an editor opens rather than captured, so a later setPasswordMasking
            // call takes effect at the next editor; one already open keeps its state.
            const auto masked = (bool) safe->getProperties().getWithDefault (passwordProperty, false);
            // U+2022 is the bullet character; 0 tells the TextEditor to show the text as typed.
            editor->setPasswordCharacter (masked ? (juce::juce_wchar) 0x2022 : 0);
        }
    };
}
