#pragma once

#include "gui/look/KeptLayer.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <cxxabi.h>

#include <algorithm>
#include <cstdlib>
#include <map>
#include <memory>
#include <string>
#include <typeinfo>
#include <vector>

/** Where two pictures of a window differ visibly, told by what lies there: for a failing
    comparison's message, so that a log says which view left the screen as it was, or which
    other window of the program (a tooltip) the screen showed over it.

    Each pixel that differs by more than a tolerance in a colour channel is counted for another
    visible window of the program over it (a component on the desktop), else for the deepest
    visible component of the window there (the window's coordinates). Each is told with its
    class, its name, its area in the window, how many of its pixels differ and the bounds they
    span, and for a component the kept layer (`KeptLayer`) whose picture holds it, if any.
*/
namespace PictureDifferencePlaces
{
    inline std::string classNameOf (const juce::Component& c)
    {
        const auto* mangled = typeid (c).name();
        int status = 0;
        std::unique_ptr<char, decltype (&std::free)> name (abi::__cxa_demangle (mangled, nullptr, nullptr, &status), &std::free);
        return status == 0 && name != nullptr ? std::string (name.get()) : std::string (mangled);
    }

    inline bool differsVisibly (juce::Colour p, juce::Colour q, int tolerance)
    {
        return std::abs (p.getRed() - q.getRed()) > tolerance || std::abs (p.getGreen() - q.getGreen()) > tolerance
            || std::abs (p.getBlue() - q.getBlue()) > tolerance;
    }

    /** The deepest visible component over a point of c (its coordinates), the topmost child
        first; `left` and its children are left out (a probe over the window).
    */
    inline const juce::Component* deepestAt (const juce::Component& c, juce::Point<int> point, const juce::Component* left)
    {
        for (auto i = c.getNumChildComponents(); --i >= 0;)
        {
            const auto& child = *c.getChildComponent (i);

            if (&child == left || ! child.isVisible())
                continue;

            const auto inChild = child.getLocalPoint (&c, point);

            if (child.getLocalBounds().contains (inChild))
                return deepestAt (child, inChild, left);
        }

        return &c;
    }

    inline std::string describeComponent (const juce::Component& c, const juce::Component& window)
    {
        return classNameOf (c) + (c.getName().isEmpty() ? std::string() : " '" + c.getName().toStdString() + "'") + " at "
             + window.getLocalArea (&c, c.getLocalBounds()).toString().toStdString();
    }

    /** The program's other visible windows that lie over some of a window, topmost first. */
    inline std::vector<const juce::Component*> windowsOver (const juce::Component& window)
    {
        std::vector<const juce::Component*> over;
        auto& desktop = juce::Desktop::getInstance();

        for (auto i = desktop.getNumComponents(); --i >= 0;)
            if (const auto* other = desktop.getComponent (i); other != nullptr && other != &window && other->isVisible()
                                                                && other->getScreenBounds().intersects (window.getScreenBounds()))
                over.push_back (other);

        return over;
    }

    /** The places (at most maxPlaces, the most differing pixels first) where two pictures of the
        window (its coordinates, from its origin) differ visibly inside an area.
    */
    inline std::string describe (const juce::Component& window, const juce::Image& a, const juce::Image& b, juce::Rectangle<int> area,
                                 int tolerance, const juce::Component* left = nullptr, size_t maxPlaces = 8)
    {
        struct Place
        {
            int pixels = 0;
            juce::Rectangle<int> bounds;
        };

        std::map<const juce::Component*, Place> places;
        juce::Rectangle<int> all;
        int total = 0;
        area = area.getIntersection (a.getBounds()).getIntersection (b.getBounds());

        const auto others = windowsOver (window);
        const auto under = [&] (juce::Point<int> p) -> const juce::Component*
        {
            for (const auto* other : others)
                if (window.getLocalArea (other, other->getLocalBounds()).contains (p))
                    return other;

            return deepestAt (window, p, left);
        };

        for (int y = area.getY(); y < area.getBottom(); ++y)
        {
            for (int x = area.getX(); x < area.getRight(); ++x)
            {
                if (! differsVisibly (a.getPixelAt (x, y), b.getPixelAt (x, y), tolerance))
                    continue;

                const juce::Rectangle<int> pixel (x, y, 1, 1);
                auto& place = places[under ({ x, y })];
                place.bounds = place.pixels++ == 0 ? pixel : place.bounds.getUnion (pixel);
                all = total++ == 0 ? pixel : all.getUnion (pixel);
            }
        }

        if (total == 0)
            return "no pixel differs visibly";

        std::vector<std::pair<const juce::Component*, Place>> sorted (places.begin(), places.end());
        std::sort (sorted.begin(), sorted.end(), [] (const auto& p, const auto& q) { return p.second.pixels > q.second.pixels; });

        auto text = std::to_string (total) + " pixels differ visibly within " + all.toString().toStdString() + ", over:";

        for (size_t i = 0; i < sorted.size() && i < maxPlaces; ++i)
        {
            const auto& [component, place] = sorted[i];
            text += "\n  " + std::to_string (place.pixels) + " pixels within " + place.bounds.toString().toStdString() + " of "
                  + describeComponent (*component, window);

            if (component->isOnDesktop() && component != &window)
            {
                text += ", another window of the program over this one";
                continue;
            }

            for (auto* c = component; c != nullptr && c != &window; c = c->getParentComponent())
            {
                if (auto* layer = KeptLayer::of (const_cast<juce::Component&> (*c)))
                {
                    text += ", kept in the layer of " + describeComponent (*c, window) + " (" + std::to_string (layer->getNumPaintings())
                          + " paintings)";
                    break;
                }
            }
        }

        if (sorted.size() > maxPlaces)
            text += "\n  and " + std::to_string (sorted.size() - maxPlaces) + " more components";

        return text;
    }
}
