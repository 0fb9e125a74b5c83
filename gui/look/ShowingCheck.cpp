#include "gui/look/ShowingCheck.h"

#include <array>

namespace
{
    struct KeptAnswer
    {
        const juce::ComponentPeer* peer = nullptr;
        bool minimised = false;
        double askedAt = 0.0;
    };

    // A few windows are open at once (the editor, a settings or plug-in window).
    std::array<KeptAnswer, 4> keptAnswers;
}

bool ShowingCheck::isShowing (const juce::Component& component)
{
    const auto* top = &component;

    for (;;)
    {
        if (! top->isVisible())
            return false;

        const auto* parent = top->getParentComponent();

        if (parent == nullptr)
            break;

        top = parent;
    }

    const auto* peer = top->getPeer();
    return peer != nullptr && ! isMinimised (*peer);
}

bool ShowingCheck::isMinimised (const juce::ComponentPeer& peer)
{
    const auto now = juce::Time::getMillisecondCounterHiRes() * 0.001;
    auto* slot = &keptAnswers.front();

    for (auto& kept : keptAnswers)
    {
        if (kept.peer == &peer)
        {
            if (now >= kept.askedAt && now - kept.askedAt < reuseSeconds)
                return kept.minimised;

            slot = &kept;
            break;
        }

        if (kept.askedAt < slot->askedAt)
            slot = &kept;
    }

    *slot = { &peer, peer.isMinimised(), now };
    return slot->minimised;
}
