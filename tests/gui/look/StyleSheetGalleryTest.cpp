// Pictures of every stock widget the product uses, the icons and the palettes, drawn through the
// StyleSheet, for a person to look at (build/snapshots/StyleSheet*.png).

#include "gui/ScopedStyleSheet.h"
#include "gui/look/ColorShiftingComponent.h"
#include "gui/look/StyleSheet.h"
#include "support/ComponentSnapshot.h"

#include <gtest/gtest.h>

namespace
{
    /** Draws the look-and-feel operations that belong to pop-ups and windows, side by side. */
    class PopupParts final : public ColorShiftingComponent
    {
    public:
        // Draws parts that otherwise appear only in windows of their own. The look-and-feel found
        // here must be a StyleSheet, from a parent or as the default, since the cast to a
        // reference throws for another type. Each block saves the graphics state, so its clip and
        // origin do not reach the next block.
        void paint (juce::Graphics& g) override
        {
            shiftColoursFromParent();
            auto& lf = dynamic_cast<StyleSheet&> (getLookAndFeel());

            {
                juce::Graphics::ScopedSaveState state (g);
                g.reduceClipRegion (0, 0, 160, 120);
                lf.drawPopupMenuBackground (g, 160, 120);
                lf.drawPopupMenuSectionHeader (g, { 0, 4, 160, 22 }, "Section");
                g.setFont (lf.getPopupMenuFont());
                g.setColour (findColour (juce::PopupMenu::textColourId));
                g.drawText ("Menu item", 12, 34, 140, 20, juce::Justification::centredLeft);
                g.drawText ("Another item", 12, 56, 140, 20, juce::Justification::centredLeft);
            }

            {
                juce::Graphics::ScopedSaveState state (g);
                g.setOrigin (180, 0);
                const juce::String tip ("Cutoff\nThe filter's corner frequency, in hertz");
                // Only the width and height are used; the origin set above decides where the tip
                // goes. The large area keeps its edges from affecting the result.
                const auto bounds = lf.getTooltipBounds (tip, {}, { 0, 0, 1000, 1000 });
                lf.drawTooltip (g, tip, bounds.getWidth(), bounds.getHeight());
            }

            {
                juce::Graphics::ScopedSaveState state (g);
                g.setOrigin (180, 80);
                lf.drawTreeviewPlusMinusBox (g, { 0.0f, 0.0f, 20.0f, 20.0f }, findColour (juce::TreeView::backgroundColourId), true, false);
                // Origins add up within one saved state: the boxes start at x = 180 and 204, the
                // resizer at 234, all at y = 80. The first box is drawn open, the second closed
                // with the mouse over it.
                g.setOrigin (24, 0);
                lf.drawTreeviewPlusMinusBox (g, { 0.0f, 0.0f, 20.0f, 20.0f }, findColour (juce::TreeView::backgroundColourId), false, true);
                g.setOrigin (30, 0);
                lf.drawCornerResizer (g, 20, 20, false, false);
            }

            // Comes after the saved states are restored, so it works in the panel's own
            // coordinates and over the parts already drawn.
            paintSpotlight (g, *this);
        }
    };

    /** Every stock widget of the product on one panel. */
    class WidgetGallery final : public ColorShiftingComponent
    {
    public:
        // Puts each widget into a state worth seeing, such as on, disabled, masked or partly
        // filled. A StyleSheet must already be the default look-and-feel here: the gallery has no
        // parent yet, and both the stroke colour and the icon are looked up during construction.
        WidgetGallery()
        {
            for (auto* b : { &off, &on, &alwaysOn, &square, &disabled })
                addAndMakeVisible (b);

            on.setToggleState (true, juce::dontSendNotification);
            alwaysOn.getProperties().set (StyleSheet::alwaysOnProperty, true);
            square.getProperties().set (StyleSheet::squareProperty, true);
            disabled.setEnabled (false);

            toggleOn.setToggleState (true, juce::dontSendNotification);
            addAndMakeVisible (toggleOn);
            addAndMakeVisible (toggleOff);

            addAndMakeVisible (bipolar);
            // The range goes first, because a slider limits a new value to the range it has at
            // that time. With -1..1, the value 0.5 should show a fill from the middle to three
            // quarters.
            bipolar.setRange (-1.0, 1.0);
            bipolar.setValue (0.5);
            addAndMakeVisible (unipolar);
            unipolar.setRange (0.0, 1.0);
            unipolar.setValue (0.3);
            addAndMakeVisible (vertical);
            vertical.setRange (0.0, 1.0);
            vertical.setValue (0.7);
            addAndMakeVisible (twoValue);
            twoValue.setRange (0.0, 1.0);
            // A two-value slider is set by its two ends together, not by setValue().
            twoValue.setMinAndMaxValues (0.25, 0.7);
            addAndMakeVisible (rotary);
            rotary.setName ("Drive");
            rotary.setRange (0.0, 10.0, 0.1);
            rotary.setValue (6.5);

            // IDs count up from 1, so the selected ID 2 is "High pass".
            combo.addItemList ({ "Low pass", "High pass", "Band pass" }, 1);
            combo.setSelectedId (2);
            addAndMakeVisible (combo);

            addAndMakeVisible (label);
            // The colour is looked up once and stored in the label, so it does not follow a later
            // change of the sheet's colours.
            label.setColour (juce::Label::outlineColourId, findColour (StyleSheet::strokeColourId));
            StyleSheet::setPasswordMasking (password, true);
            addAndMakeVisible (password);

            editor.setText ("Editable text");
            addAndMakeVisible (editor);
            // A text editor masks through its own password character, the label above through the
            // StyleSheet flag. The picture shows both ways.
            secret.setPasswordCharacter ((juce::juce_wchar) 0x2022);
            secret.setText ("hunter2");
            addAndMakeVisible (secret);

            scrollBar.setRangeLimits (0.0, 100.0);
            // The second argument is a size, not an end: this thumb covers 20 to 50, the
            // horizontal one 50 to 70.
            scrollBar.setCurrentRange (20.0, 30.0);
            addAndMakeVisible (scrollBar);
            horizontalBar.setRangeLimits (0.0, 100.0);
            horizontalBar.setCurrentRange (50.0, 20.0);
            addAndMakeVisible (horizontalBar);

            // The widths 120 + 80 + 100 add up to the 300 px that resized() gives the header.
            // Column 2 then becomes the sorted one, so that the sort mark is in the picture.
            header.addColumn ("name", 1, 120);
            header.addColumn ("level", 2, 80);
            header.addColumn ("User_Name", 3, 100);
            header.setSortColumnId (2, true);
            addAndMakeVisible (header);

            tabs.addTab ("Oscillators", {}, 0);
            tabs.addTab ("Filter", {}, 1);
            tabs.addTab ("Effects", {}, 2);
            tabs.setCurrentTabIndex (1);
            addAndMakeVisible (tabs);

            // The default look-and-feel is asked, since the host that carries the sheet is joined
            // only after construction. The cast throws if the default is not a StyleSheet.
            icon.setImages (&dynamic_cast<StyleSheet&> (juce::LookAndFeel::getDefaultLookAndFeel()).getIcon (20));
            addAndMakeVisible (icon);

            addAndMakeVisible (popupParts);
            // Stays last: the size change calls resized(), which places the widgets set up above.
            setSize (620, 420);
        }

        // Fixed positions for a panel of 620 x 420, with nothing scaled. The lowest part ends at y
        // = 410 and the widest rows at x = 610, which leaves a margin of 10. A widget added
        // further out needs a larger setSize() in the constructor.
        void resized() override
        {
            off.setBounds (10, 10, 80, 28);
            on.setBounds (100, 10, 80, 28);
            alwaysOn.setBounds (190, 10, 80, 28);
            square.setBounds (280, 10, 80, 28);
            disabled.setBounds (370, 10, 80, 28);
            icon.setBounds (460, 10, 40, 28);
            toggleOn.setBounds (10, 48, 80, 24);
            toggleOff.setBounds (100, 48, 80, 24);
            bipolar.setBounds (10, 82, 200, 20);
            unipolar.setBounds (10, 108, 200, 20);
            twoValue.setBounds (10, 134, 200, 20);
            vertical.setBounds (220, 82, 40, 90);
            rotary.setBounds (270, 82, 90, 90);
            combo.setBounds (370, 82, 140, 26);
            label.setBounds (370, 116, 140, 24);
            password.setBounds (370, 146, 140, 24);
            editor.setBounds (10, 182, 160, 26);
            secret.setBounds (180, 182, 160, 26);
            scrollBar.setBounds (590, 10, 10, 160);
            horizontalBar.setBounds (370, 182, 200, 10);
            header.setBounds (10, 218, 300, 26);
            tabs.setBounds (320, 218, 290, 30);
            popupParts.setBounds (10, 260, 600, 150);
        }

        // Children paint after their parent, so this fill lies under all the widgets.
        void paint (juce::Graphics& g) override
        {
            shiftColoursFromParent();
            g.fillAll (findColour (StyleSheet::backgroundColourId));
        }

        // Public, because the test reads the combo box and the rotary slider after the snapshot.
        juce::TextButton off { "Off" }, on { "On" }, alwaysOn { "Always" }, square { "Square" }, disabled { "Disabled" };
        juce::ToggleButton toggleOn { "Sync" }, toggleOff { "Loop" };
        juce::Slider bipolar { juce::Slider::LinearHorizontal, juce::Slider::NoTextBox };
        juce::Slider unipolar { juce::Slider::LinearHorizontal, juce::Slider::NoTextBox };
        juce::Slider twoValue { juce::Slider::TwoValueHorizontal, juce::Slider::NoTextBox };
        juce::Slider vertical { juce::Slider::LinearVertical, juce::Slider::NoTextBox };
        juce::Slider rotary { juce::Slider::RotaryHorizontalVerticalDrag, juce::Slider::TextBoxBelow };
        juce::ComboBox combo;
        juce::Label label { "name", "Label text" }, password { "pin", "secret" };
        juce::TextEditor editor, secret;
        juce::ScrollBar scrollBar { true }, horizontalBar { false };
        juce::TableHeaderComponent header;
        juce::TabbedButtonBar tabs { juce::TabbedButtonBar::TabsAtTop };
        juce::DrawableButton icon { "save", juce::DrawableButton::ImageFitted };
        PopupParts popupParts;
    };

    /** A parent that carries a look-and-feel for a panel, as an editor window does. */
    struct Host
    {
        // The panel needs its final size before it comes here, since the root copies it once. The
        // root does not own the panel; it passes the sheet down to children that have no
        // look-and-feel of their own.
        Host (StyleSheet& sheet, juce::Component& panel)
        {
            root.setLookAndFeel (&sheet);
            root.setSize (panel.getWidth(), panel.getHeight());
            root.addAndMakeVisible (panel);
        }

        // A look-and-feel must not be deleted while a component still uses it, so the root lets go
        // of the sheet before the caller's sheet can end.
        ~Host()     { root.setLookAndFeel (nullptr); }

        juce::Component root;
    };

    // Numbers each icon, so that a person can find the slot to pass to getIcon(). The grid holds
    // 15 * 7 = 105 cells; slots beyond that would fall outside the component and not be seen. The
    // sheet is kept by reference and must outlive this component.
    class IconSheet final : public juce::Component
    {
    public:
        explicit IconSheet (StyleSheet& s) : sheet (s)      { setSize (15 * 40, 7 * 40); }

        void paint (juce::Graphics& g) override
        {
            g.fillAll (sheet.findColour (StyleSheet::backgroundColourId));

            for (int slot = 0; slot < StyleSheet::numIcons; ++slot)
            {
                // Slots run left to right, then down: slot 20 is column 5 of row 1, so its cell
                // starts at (200, 40).
                auto cell = juce::Rectangle<float> ((float) (slot % 15) * 40.0f, (float) (slot / 15) * 40.0f, 40.0f, 40.0f);
                // The icon gets y = 4 to 28 of the 40 px cell and the number starts at 29, so they
                // do not overlap. The icon has to come first, because removeFromBottom() below
                // shortens the cell.
                sheet.getIcon (slot).drawWithin (g, cell.reduced (6.0f, 4.0f).withTrimmedBottom (8.0f), juce::RectanglePlacement::centred, 1.0f);
                g.setColour (sheet.findColour (StyleSheet::textColourId).withAlpha (0.5f));
                g.setFont (9.0f);
                g.drawText (juce::String (slot), cell.removeFromBottom (11.0f), juce::Justification::centred);
            }
        }

        StyleSheet& sheet;
    };

    // Shows one row per seed and one column per palette entry, 30 px each, so six seeds make a
    // panel of 450 x 180. The height follows the seed list, which is initialised before the
    // constructor's body runs.
    class PaletteSwatches final : public juce::Component
    {
    public:
        PaletteSwatches()       { setSize (15 * 30, (int) seeds.size() * 30); }

        void paint (juce::Graphics& g) override
        {
            for (size_t row = 0; row < seeds.size(); ++row)
            {
                const auto p = StyleSheet::makePalette (seeds[row]);
                // The 15 entries must match both the loop below and the width set in the
                // constructor; an added colour needs all three changed.
                const juce::Colour entries[] = { p.seed, p.base, p.p1, p.p2, p.p3, p.p4, p.p5, p.accent, p.text,
                                                 p.text2, p.mix25, p.mix50, p.mix75, p.text3, p.p4copy };

                for (int i = 0; i < 15; ++i)
                {
                    g.setColour (entries[i]);
                    g.fillRect (i * 30, (int) row * 30, 30, 30);
                }
            }
        }

        // The seeds range from dark to light, with a plain grey and a translucent gold among them,
        // so that unusual inputs to makePalette() can be judged too.
        std::vector<juce::Colour> seeds { StyleSheet::getDefaultSeed(), juce::Colour (0xff808080), juce::Colours::skyblue,
                                          juce::Colours::darkred, juce::Colours::gold.withAlpha (0.4f), juce::Colours::seagreen };
    };
}

TEST (StyleSheetGallery, EveryStockWidgetDrawsThroughTheStyleSheet)
{
    struct Case { const char* file; juce::Colour seed; };

    for (const auto& c : { Case { "StyleSheetWidgetsDark.png", StyleSheet::getDefaultSeed() },
                           Case { "StyleSheetWidgetsLight.png", juce::Colours::lightsteelblue },
                           Case { "StyleSheetWidgetsRed.png", juce::Colours::darkred } })
    {
        // The order of these three matters. The sheet must exist before the gallery looks up its
        // icon, and destruction runs backwards: the host drops the sheet and the panel, then the
        // gallery goes, and the sheet last.
        const ScopedStyleSheet sheet (c.seed);
        WidgetGallery gallery;
        Host host (*sheet, gallery);

        EXPECT_TRUE (saveComponentSnapshot (host.root, getSnapshotFolder().getChildFile (c.file), 2.0f)) << c.file;
        // Checked after the picture is made: drawing must leave the combo box centred, as its
        // layout set it, and the slider's text box setting as constructed.
        EXPECT_EQ (gallery.combo.getJustificationType(), juce::Justification::centred);
        EXPECT_EQ (gallery.rotary.getTextBoxPosition(), juce::Slider::TextBoxBelow);
    }
}

TEST (StyleSheetGallery, IconsAndPalettes)
{
    const ScopedStyleSheet sheet (juce::Colours::darkslategrey);

    // No host is needed here: the icon sheet takes its StyleSheet directly, and the swatches get
    // their colours from the static makePalette().
    IconSheet icons (*sheet);
    EXPECT_TRUE (saveComponentSnapshot (icons, getSnapshotFolder().getChildFile ("StyleSheetIcons.png"), 2.0f));

    PaletteSwatches swatches;
    EXPECT_TRUE (saveComponentSnapshot (swatches, getSnapshotFolder().getChildFile ("StyleSheetPalettes.png")));
}
