/*
 * Walks a component tree from its root, parents before children, and lays each recognised text out
 * again off screen. The kind of component decides the font, the area and whether the text is one
 * line or may be squeezed and wrapped; the characters that come out are then compared with the
 * text. Texts that lost some are gathered with their path and widths, and can be turned into lines
 * for a test's message. Several margins and size limits are written out here as numbers, so they
 * have to follow the paint code when it changes.
 */
#pragma once

#include "gui/controls/LabelTextPlacement.h"
#include "gui/controls/NameAndValueLabel.h"
#include "gui/controls/TW_Button.h"
#include "gui/controls/TW_Slider.h"
#include "gui/look/StyleSheet.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <vector>

/** Finds the texts of a component tree that are drawn cut: every label, slider name, button and
    switch that shows, laid out by JUCE's GlyphArrangement as its paint lays it out (its font,
    area, lines and squeeze), whose laid-out characters are not the whole text (an ellipsis, or
    characters left out).

    Threads: message thread.
*/
namespace TextFit
{
    /* One cut text. The width is that of the text on one line, unsqueezed, and the room is the
       width of its area. They help the reader of a message but do not decide the cut: squeezed or
       wrapped text may fit although it is wider than its room. */
    struct Cut
    {
        juce::String where, text;
        float width = 0.0f, room = 0.0f;
    };

    /** The component's place in the tree, by names (or class) from the root down. */
    inline juce::String pathOf (const juce::Component& c, const juce::Component& root)
    {
        juce::StringArray parts;

        /* Climbs from the component and inserts at the front, so the names end up in root-first
           order, as in "Filter/Cutoff". The root itself is left out, which makes its own path
           empty. */
        for (auto* p = &c; p != nullptr && p != &root; p = p->getParentComponent())
            parts.insert (0, p->getName().isNotEmpty() ? p->getName() : juce::String (typeid (*p).name()));

        return parts.joinIntoString ("/");
    }

    /** True when the characters laid out are the text's, all of them (spaces aside). */
    inline bool showsWhole (juce::GlyphArrangement& glyphs, const juce::String& text)
    {
        juce::String laidOut;

        for (int i = 0; i < glyphs.getNumGlyphs(); ++i)
            laidOut << juce::String::charToString (glyphs.getGlyph (i).getCharacter());

        /* Wrapping can drop spaces and line breaks, so both sides lose them: "Low Pass" on two
           lines still matches. An ellipsis does not: "Cut..." differs from "Cutoff". */
        return laidOut.removeCharacters (" \t\r\n") == text.removeCharacters (" \t\r\n");
    }

    /** One line with an ellipsis where it is cut (Graphics::drawText). */
    inline bool lineFits (const juce::Font& font, const juce::String& text, juce::Rectangle<int> area)
    {
        juce::GlyphArrangement glyphs;
        /* Takes just the area's width into account; a line too tall for its area still passes. */
        glyphs.addCurtailedLineOfText (font, text, 0.0f, 0.0f, (float) area.getWidth(), true);
        return showsWhole (glyphs, text);
    }

    /** Squeezed, wrapped onto lines, then cut (Graphics::drawFittedText). */
    inline bool fittedFits (const juce::Font& font, const juce::String& text, juce::Rectangle<int> area,
                            int maxLines, float minimumHorizontalScale)
    {
        juce::GlyphArrangement glyphs;
        glyphs.addFittedText (font, text, 0.0f, 0.0f, (float) area.getWidth(), (float) area.getHeight(),
                              juce::Justification::centred, maxLines, minimumHorizontalScale);
        return showsWhole (glyphs, text);
    }

    /** Whether the component sits (at least partly) inside every parent up to the root. */
    inline bool isInsideParents (const juce::Component& c, const juce::Component& root)
    {
        auto area = c.getLocalBounds();
        const juce::Component* child = &c;

        for (auto* p = c.getParentComponent(); p != nullptr; child = p, p = p->getParentComponent())
        {
            /* Carries the part still visible up one level at a time. With both parents at 0, a
               child at x = 90 in a parent 100 wide keeps 10 pixels, and a grandparent 80 wide then
               leaves nothing, though the child overlaps its direct parent. */
            area = p->getLocalArea (child, area).getIntersection (p->getLocalBounds());

            if (area.isEmpty())
                return false;

            if (p == &root)
                break;
        }

        return true;
    }

    /** The cut texts under root, among the components that show. */
    inline std::vector<Cut> findCutTexts (juce::Component& root)
    {
        std::vector<Cut> cuts;

        const auto check = [&] (juce::Component& c, const juce::String& text, const juce::Font& font,
                                juce::Rectangle<int> area, bool fits)
        {
            if (! fits)
                cuts.push_back ({ pathOf (c, root), text, font.getStringWidthFloat (text), (float) area.getWidth() });
        };

        /* A std::function, because the lambda has to call itself for the children. */
        std::function<void (juce::Component&)> visit = [&] (juce::Component& c)
        {
            /* Returning here skips the whole subtree. That matters because isVisible reads a
               component's own flag: children of a hidden panel may still say they are visible. The
               tree need not be on the desktop. */
            if (! c.isVisible() || c.getWidth() <= 0 || c.getHeight() <= 0 || ! isInsideParents (c, root))
                return;

            const auto w = c.getWidth(), h = c.getHeight();

            /* The first cast that succeeds decides how a component is measured, so the order of
               these branches matters for a class that matches more than one. */
            if (auto* label = dynamic_cast<NameAndValueLabel*> (&c))
            {
                auto* slider = dynamic_cast<TW_Slider*> (label->getParentComponent());
                const auto text = label->getNameText();

                if (slider == nullptr)
                    return;

                /* The placement comes from the same slider that holds the label, and says whether
                   the name is drawn at all and whether it is fitted or kept to one line. */
                const auto t = LabelTextPlacement::of (*label, *slider);

                if (t.drawn && ! slider->textOnly && text.isNotEmpty() && ! label->isBeingEdited())
                    check (c, text, t.font, t.area, t.fitted ? fittedFits (t.font, text, t.area, t.maxLines, t.minimumHorizontalScale)
                                                             : lineFits (t.font, text, t.area));
            }
            else if (auto* plain = dynamic_cast<juce::Label*> (&c))
            {
                const auto text = plain->getText();
                /* Three pixels off each side: a label of 80 by 20 leaves 74 by 14 for its text. */
                const juce::Rectangle<int> area (3, 3, w - 6, h - 6);

                if (w > 9 && h > 9 && text.isNotEmpty() && ! plain->isBeingEdited())
                    check (c, text, plain->getFont(), area,
                           fittedFits (plain->getFont(), text, area, juce::jmax (1, h - 6), plain->getMinimumHorizontalScale()));
            }
            else if (auto* button = dynamic_cast<TW_Button*> (&c))
            {
                /* The button itself supplies text, font and area, so no margins are repeated here. */
                const auto text = button->getShownText();

                if (w > 9 && h > 9 && text.isNotEmpty())
                    check (c, text, button->getTextFont(), button->getTextArea(), lineFits (button->getTextFont(), text, button->getTextArea()));
            }
            else if (auto* textButton = dynamic_cast<juce::TextButton*> (&c))
            {
                const auto text = textButton->getButtonText();
                const juce::Rectangle<int> area (4, 4, w - 8, h - 8);

                /* The font is known just for a StyleSheet; a text button under another look is
                   passed over. */
                if (auto* sheet = dynamic_cast<StyleSheet*> (&c.getLookAndFeel()); sheet != nullptr && w >= 12 && h >= 12 && text.isNotEmpty())
                {
                    const auto font = sheet->getTextButtonFont (*textButton, h);
                    /* At most two lines; a scale of 0 makes JUCE use its default limit for
                       squeezing. */
                    check (c, text, font, area, fittedFits (font, text, area, 2, 0.0f));
                }
            }
            else if (auto* slider = dynamic_cast<TW_Slider*> (&c))
            {
                const auto text = slider->getName();
                const juce::Rectangle<int> area (0, 0, w, 10);
                const auto font = StyleSheet::makeKernedFont (10.0f);

                /* Covers a switch's name, in a strip 10 pixels high at the top; a switch lower
                   than 25 pixels is not checked. Names held by a NameAndValueLabel are met in the
                   first branch, when the walk reaches that child. */
                if (slider->isSwitch() && h >= 25 && text.isNotEmpty())
                    check (c, text, font, area, lineFits (font, text, area));
            }

            for (auto* child : c.getChildren())
                visit (*child);
        };

        visit (root);
        return cuts;
    }

    /* One line per cut, such as "Resonance" at Filter/Reso: 52.3 px of text in 40.0. An empty list
       gives an empty string. */
    inline juce::String describe (const std::vector<Cut>& cuts)
    {
        juce::String s;

        for (const auto& c : cuts)
            s << "  \"" << c.text << "\" at " << c.where << ": " << juce::String (c.width, 1) << " px of text in "
              << juce::String (c.room, 1) << "\n";

        return s;
    }
}
