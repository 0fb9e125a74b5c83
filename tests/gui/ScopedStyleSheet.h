#pragma once

#include "gui/look/StyleSheet.h"

#include <memory>

/** A fresh StyleSheet made the process default for one test; the previous default (and the
    typeface cache) come back when it goes.
*/
class ScopedStyleSheet
{
public:
    explicit ScopedStyleSheet (juce::Colour seed = StyleSheet::getDefaultSeed())
        : previous (&juce::LookAndFeel::getDefaultLookAndFeel()),
          sheet (std::make_unique<StyleSheet>())
    {
        sheet->setColourScheme (seed);
        juce::LookAndFeel::setDefaultLookAndFeel (sheet.get());
        juce::Typeface::clearTypefaceCache();
    }

    ~ScopedStyleSheet()
    {
        juce::LookAndFeel::setDefaultLookAndFeel (previous.get());
        juce::Typeface::clearTypefaceCache();
    }

    StyleSheet& operator*() const noexcept      { return *sheet; }
    StyleSheet* operator->() const noexcept     { return sheet.get(); }

private:
    juce::WeakReference<juce::LookAndFeel> previous;
    std::unique_ptr<StyleSheet> sheet;
};
