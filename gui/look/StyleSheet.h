#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <array>
#include <memory>

/** The product's look-and-feel: one seed colour gives the whole palette of the interface.

    `setColourScheme` derives a 15-colour palette from the seed (`makePalette`), publishes it as
    the product's colour ids 10000-10034 (every one of them is set) and as the framework's widget
    colour ids, and rebuilds the 105 icons in the new colours. Every font is drawn in the embedded
    interface typefaces (Poppins SemiBold, regular and italic), whatever family it asks for. The
    drawing of the framework's widgets (buttons, sliders, combo boxes, labels, text editors, menus,
    scroll bars, tooltips, tabs, table headers, tree views and window frames) follows the palette.

    One instance is the process default (`installAsDefault`); all plug-in instances in a process
    share it, and the master processor's editor seeds it. Other editors (effects in their own
    windows) and some panels own a private instance with a seed of their own.

    Threads: message thread only. Only the typeface pair is shared between instances; it is made
    once per process under a lock and never changes.
*/
class StyleSheet : public juce::LookAndFeel_V4,
                   public juce::DeletedAtShutdown
{
public:
    //==============================================================================
    /** The product's colour ids. Components read them with findColour; every
        ColorShiftingComponent inherits them from its parent with a small shift.
    */
    enum ColourIds
    {
        backgroundColourId        = 10000,  ///< main background: editors, windows, panels
        secondaryFillColourId     = 10001,  ///< panel and menu gradients, section headers, separators
        surfaceColourId           = 10002,  ///< strongest surface step: menu and focus outlines
        backgroundCompanionColourId = 10003,
        stepColourId              = 10004,
        accentColourId            = 10005,  ///< handles, sort arrows, pressed keys
        textColourId              = 10006,  ///< text of labels and values
        text2ColourId             = 10007,
        tintedTextColourId        = 10008,  ///< text tinted 25 % toward the accent (panel outlines)
        mix50ColourId             = 10009,
        mix75ColourId             = 10010,
        firstSpareTextColourId    = 10011,  ///< 10011-10016: spare copies of the text colour
        lastSpareTextColourId     = 10016,
        deepShadeColourId         = 10017,
        strongStepColourId        = 10018,
        shadowColourId            = 10019,  ///< a near-black shade of the background
        strokeColourId            = 10020,  ///< strokes, outlines, value arcs, button colours
        seedColourId              = 10021,  ///< the seed, opaque; marks which scheme a component carries
        spareStepColourId         = 10022,
        linkTextColourId          = 10023,
        redColourId               = 10024,
        greenColourId             = 10025,
        blueColourId              = 10026,
        greyColourId              = 10027,
        muteColourId              = 10028,
        soloColourId              = 10029,
        orangeRedColourId         = 10030,
        panelFillColourId         = 10031,  ///< translucent fill of titled panels
        lightPanelColourId        = 10032,  ///< light panel fill and panel titles
        whiteColourId             = 10033,
        trackBackgroundColourId   = 10034,  ///< panel, graph and track backgrounds

        firstColourId = backgroundColourId,
        lastColourId  = trackBackgroundColourId
    };

    /** The fixed colours: the hues that stay whatever the seed (signals such as MIDI learn and
        recording, the meter's bands, the colours that tell modes, channels and buttons apart, the
        shades and lights laid over pictures). Every StyleSheet sets them on itself from one table
        (`getFixedColourDefault`), so a theme changes each one for every view in one place; views
        read them with `fixedColour`. The hue ids 10024-10033 above are fixed colours too.
    */
    enum FixedColourIds
    {
        shadeColourId             = 10100,  ///< black: shades over pictures, dark button bodies, text on gold
        paleColourId,                       ///< light grey: spectrum and info buttons, an up-to-date product, idle marks
        darkGreyColourId,                   ///< dark grey: empty pictures and slots, off button bodies
        midiLearnColourId,                  ///< a control waiting for its first MIDI mapping
        midiMappedColourId,                 ///< a learning control that already has mappings
        recordingColourId,                  ///< a value or step being recorded
        limitRangeColourId,                 ///< the part of a knob's range its limits cut off
        favouriteColourId,                  ///< the favourite star
        goldColourId,                       ///< armed and switched-on marks, play heads, the pack star
        goldenrodColourId,                  ///< an effect row's enable light, a band shown alone
        darkGoldenrodColourId,              ///< the pack page's view button
        confirmColourId,                    ///< go-ahead buttons (update, buy, picture), device sliders, fine MIDI mappings
        warningColourId,                    ///< downloads, debug and admin switches
        errorColourId,                      ///< the marks that clear a preset or a search
        meterFloorColourId,                 ///< the level meter's quiet end
        meterLowColourId,                   ///< the level meter's band at 45 %
        meterMidColourId,                   ///< the level meter's band at 75 %
        meterHighColourId,                  ///< the level meter's band at 95 %
        meterClipColourId,                  ///< the level meter's top and its clip light
        spectrumBaseColourId,               ///< the hue spectra and spectrograms start from
        spectrumMarkColourId,               ///< the spectrum view's icon stripe
        automationColourId,                 ///< the automation button
        polyColourId,                       ///< the mono/poly button
        polyTextColourId,                   ///< the mono/poly button's text
        panelSwitchColourId,                ///< the synthesiser panel's wave and filter switches
        midiSourceColourId,                 ///< a MIDI modulation source's icon when chosen
        infoColourId,                       ///< the level history's info button and marks
        menuHueColourId,                    ///< the hue coloured menu items start from
        compressColourId,                   ///< the compressor's compress mode
        expandColourId,                     ///< the compressor's expand mode
        upwardColourId,                     ///< the compressor's upward mode
        downwardColourId,                   ///< the compressor's downward mode
        midSideColourId,                    ///< the compressor's mid/side switch, the response view's dark icon
        peakColourId,                       ///< the compressor's peak detector
        rmsColourId,                        ///< the compressor's RMS detector, the input view's icon
        inputViewColourId,                  ///< the compressor's input view switch
        responseViewColourId,               ///< the compressor's response view switch
        responseIconColourId,               ///< the compressor's response view icon
        detectorEqColourId,                 ///< the detector EQ switch, an update's outline
        chorusDelayColourId,                ///< the chorus's delay mark
        grainColourId,                      ///< the stutter's grains
        grainEdgeColourId,                  ///< the stutter's grain edges
        ringBody1ColourId,                  ///< the ring modulator's three channel buttons: bodies...
        ringBody2ColourId,
        ringBody3ColourId,
        ringText1ColourId,                  ///< ...and texts
        ringText2ColourId,
        ringText3ColourId,
        eqEnableColourId,                   ///< the parametric EQ's enable switch
        crushNoiseColourId,                 ///< the crusher's noise switch when off
        crushTickColourId,                  ///< the crusher's noise switch when on
        seqStepColourId,                    ///< a sequencer step under the pointer
        seqRecordingColourId,               ///< a sequencer step recorded into
        feedbackNoticeColourId,             ///< the convolution reverb's feedback notice
        feedbackGlowColourId,               ///< the convolution reverb's meter while feedback lowers the volume

        firstFixedColourId = shadeColourId,
        endFixedColourId
    };

    /** The palette of one seed, in the order the scheme stores it. */
    struct Palette
    {
        juce::Colour seed, base, p1, p2, p3, p4, p5, accent, text, text2, mix25, mix50, mix75, text3, p4copy;

        bool operator== (const Palette&) const = default;
    };

    static constexpr int numIcons = 105;

    /** The component property that makes a button draw its "on" colour in every state. */
    static inline const juce::Identifier alwaysOnProperty { "alwaysOn" };

    /** The component property that makes a button body a plain rectangle. */
    static inline const juce::Identifier squareProperty { "square" };

    /** The component property of a label whose text is a password (see setPasswordMasking). */
    static inline const juce::Identifier passwordProperty { "password" };

    /** The divisor of the hue drift by a widget's position: (x + y) / 15000 turns. */
    static constexpr int hueDriftDivisor = 15000;

    //==============================================================================
    /** The two interface typefaces, made once per process and shared by every StyleSheet. */
    class Typefaces
    {
    public:
        /** The live pair, made when none exists. Any thread. */
        static std::shared_ptr<Typefaces> get();

        juce::Typeface::Ptr regular, italic;

        /** True when the faces are the embedded Poppins fonts (not a fallback). */
        static bool arePoppins() noexcept;

        Typefaces();
    };

    //==============================================================================
    StyleSheet();
    ~StyleSheet() override;

    /** Derives everything from a seed: palette, colour ids 10000-10034, the framework colours
        and the icons. Repaints nothing; the editor sends a look-and-feel change afterwards.
    */
    void setColourScheme (juce::Colour seed);

    /** The palette of a seed. The seed's alpha is ignored. */
    static Palette makePalette (juce::Colour seed);

    /** The palette of the current scheme. */
    const Palette& getPalette() const noexcept              { return palette; }

    /** The seed a new StyleSheet starts with: a very dark blue-grey. */
    static juce::Colour getDefaultSeed();

    /** Rebuilds the 105 icons from the current palette. */
    void createIcons();

    /** Sets the framework's widget colour ids from the current palette. */
    void setWidgetColours();

    /** An icon by its slot (0-104); a caller copies its path or hands it to a button or menu. */
    juce::DrawablePath& getIcon (int slot);

    /** A copy of an icon's path (an empty path for an unknown slot). */
    juce::Path getIconPath (int slot) const;

    /** The process default look-and-feel when it is a StyleSheet, else null. Message thread. */
    static StyleSheet* getDefault();

    /** Makes a new StyleSheet the process default unless the default already is one; returns the
        default. Message thread. The framework deletes it at shutdown.
    */
    static StyleSheet& installAsDefault();

    /** Marks a label's text as a password: it is drawn as stars and its edit box masks what is
        typed. Masking depends on this flag only, never on the label's name or its text.
    */
    static void setPasswordMasking (juce::Label& label, bool shouldMask);

    /** A component's colour of an id, or the fallback when neither the component nor its
        look-and-feel sets that id (findColour would assert and give black).
    */
    static juce::Colour findColourOr (const juce::Component& c, int colourId, juce::Colour fallback);

    /** The table's colour of a fixed colour id (10024-10033 or 10100 on); black for another id. */
    static juce::Colour getFixedColourDefault (int colourId);

    /** A fixed colour as a component sees it: its look-and-feel's, or the table's when neither the
        component nor its look-and-feel sets it.
    */
    static juce::Colour fixedColour (const juce::Component& c, int colourId);

    /** A fixed colour where no component asks: the process default StyleSheet's, else the table's. */
    static juce::Colour fixedColour (int colourId);

    /** A 12-point plain font with extra kerning 0.075 (labels, menus, combo boxes). */
    static juce::Font makeKernedFont (float height = 12.0f);

    /** The hue drift of a widget at a position: (x + y) / 15000 turns. */
    static float hueDrift (int x, int y) noexcept     { return (float) (x + y) / (float) hueDriftDivisor; }

    //==============================================================================
    /** Persisted by the editor under "contrast" and "sat"; the palette does not read them. */
    float contrast = 0.0f, sat = 0.0f;

    //==============================================================================
    juce::Typeface::Ptr getTypefaceForFont (const juce::Font&) override;

    /** Our windows paint through a DirectPixelRenderer: views may write their pixels into the
        window's image themselves.
    */
    std::unique_ptr<juce::LowLevelGraphicsContext> createGraphicsContext (const juce::Image& imageToRenderOn, juce::Point<int> origin,
                                                                          const juce::RectangleList<int>& initialClip) override;

    int getDefaultScrollbarWidth() override;
    void drawScrollbar (juce::Graphics&, juce::ScrollBar&, int x, int y, int width, int height, bool isScrollbarVertical,
                        int thumbStartPosition, int thumbSize, bool isMouseOver, bool isMouseDown) override;

    /** The shared button painter: a soft vertical gradient in a rounded (or square) outline. */
    void drawButtonBody (juce::Graphics&, juce::Component& button, bool highlighted, bool pressed, bool toggled);

    void drawButtonBackground (juce::Graphics&, juce::Button&, const juce::Colour& backgroundColour,
                               bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown) override;
    juce::Font getTextButtonFont (juce::TextButton&, int buttonHeight) override;
    void drawButtonText (juce::Graphics&, juce::TextButton&, bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown) override;
    void drawToggleButton (juce::Graphics&, juce::ToggleButton&, bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown) override;
    void drawDrawableButton (juce::Graphics&, juce::DrawableButton&, bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown) override;

    void fillTextEditorBackground (juce::Graphics&, int width, int height, juce::TextEditor&) override;
    void drawTextEditorOutline (juce::Graphics&, int width, int height, juce::TextEditor&) override;

    void drawTreeviewPlusMinusBox (juce::Graphics&, const juce::Rectangle<float>& area,
                                   juce::Colour backgroundColour, bool isOpen, bool isMouseOver) override;

    void drawPopupMenuBackground (juce::Graphics&, int width, int height) override;
    void drawPopupMenuSectionHeader (juce::Graphics&, const juce::Rectangle<int>& area, const juce::String& sectionName) override;
    juce::Font getPopupMenuFont() override;

    void drawComboBox (juce::Graphics&, int width, int height, bool isButtonDown,
                       int buttonX, int buttonY, int buttonW, int buttonH, juce::ComboBox&) override;
    juce::Font getComboBoxFont (juce::ComboBox&) override;
    void positionComboBoxText (juce::ComboBox&, juce::Label&) override;

    void drawLabel (juce::Graphics&, juce::Label&) override;
    juce::Font getLabelFont (juce::Label&) override;

    void drawLinearSlider (juce::Graphics&, int x, int y, int width, int height,
                           float sliderPos, float minSliderPos, float maxSliderPos,
                           juce::Slider::SliderStyle, juce::Slider&) override;
    void drawLinearSliderThumb (juce::Graphics&, int x, int y, int width, int height,
                                float sliderPos, float minSliderPos, float maxSliderPos,
                                juce::Slider::SliderStyle, juce::Slider&) override;
    void drawRotarySlider (juce::Graphics&, int x, int y, int width, int height, float sliderPosProportional,
                           float rotaryStartAngle, float rotaryEndAngle, juce::Slider&) override;
    juce::Slider::SliderLayout getSliderLayout (juce::Slider&) override;

    void drawCornerResizer (juce::Graphics&, int w, int h, bool isMouseOver, bool isMouseDragging) override;
    void drawResizableFrame (juce::Graphics&, int w, int h, const juce::BorderSize<int>&) override;

    juce::Rectangle<int> getTooltipBounds (const juce::String& tipText, juce::Point<int> screenPos,
                                           juce::Rectangle<int> parentArea) override;
    void drawTooltip (juce::Graphics&, const juce::String& text, int width, int height) override;

    int getTabButtonBestWidth (juce::TabBarButton&, int tabDepth) override;

    void drawTableHeaderBackground (juce::Graphics&, juce::TableHeaderComponent&) override;
    void drawTableHeaderColumn (juce::Graphics&, juce::TableHeaderComponent&, const juce::String& columnName,
                                int columnId, int width, int height, bool isMouseOver,
                                bool isMouseDown, int columnFlags) override;

    /** The title a table column shows for its name: capitalised, "User_Name" as "User". */
    static juce::String makeColumnTitle (const juce::String& columnName);

    /** The tooltip's text layout: a bold white title before the first line break, the rest in
        light grey; one white run when there is no line break.
    */
    static juce::AttributedString makeTooltipText (const juce::String& tipText);

private:
    void setColourIds();
    void setFixedColours();
    void setSchemeColours();

    std::shared_ptr<Typefaces> typefaces;
    std::array<std::unique_ptr<juce::DrawablePath>, numIcons> icons;
    Palette palette;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (StyleSheet)
};
