#include "framework/processor/InternalPlugin.h"
#include "framework/processor/ProcessorPanels.h"
#include "gui/ScopedStyleSheet.h"
#include "gui/editor/AP_Editor.h"
#include "online/API_Adaptor.h"
#include "support/MessageLoop.h"
#include "support/StandInService.h"

#include <gtest/gtest.h>

namespace
{
    std::unique_ptr<juce::AudioProcessorEditor> openEditor (InternalPlugin& processor)
    {
        auto* panel = new juce::Component();
        panel->setSize (600, 300);
        return std::unique_ptr<juce::AudioProcessorEditor> (createEditorWindow (panel, processor));
    }
}

TEST (AP_EditorUsageSession, TheMasterProcessorsFirstEditorStartsTheSessionOnce)
{
    ScopedStyleSheet sheet;
    StandInService service;
    API_Adaptor::setBaseAddress (service.getBaseAddress());
    service.setDefaultReply ({ 200, juce::MemoryBlock ("{\"response\": \"ok\"}", 18), 0, true, false });

    // Only the first session of a process is sent; one sent earlier by this program leaves none.
    const auto sentBefore = API_Adaptor::hasSessionStarted();

    // An effect that is not the master first, then the master's editor opened twice.
    std::unique_ptr<InternalPlugin> effect (InternalPlugin::createProcessorOfType (10));
    std::unique_ptr<InternalPlugin> master (InternalPlugin::createProcessorOfType (43));
    master->setAsMasterProcessor (true);

    openEditor (*effect).reset();
    openEditor (*master).reset();
    openEditor (*master).reset();

    // A later request of each client marks the end of what the editors queued on it.
    for (auto* p : { effect.get(), master.get() })
    {
        auto* client = dynamic_cast<API_Adaptor*> (&p->getWebClient());
        ASSERT_NE (client, nullptr);
        client->getAllCurrentVersions();
    }

    ASSERT_TRUE (runMessageLoopUntil ([&]
    {
        int markers = 0;

        for (const auto& r : service.getRequests())
            if (r.path == "/updates/get_all_current_versions/")
                ++markers;

        return markers == 2;
    }, 20000));

    juce::Array<StandInService::Request> sessions;

    for (const auto& r : service.getRequests())
        if (r.path == "/usage/start_session/")
            sessions.add (r);

    EXPECT_TRUE (API_Adaptor::hasSessionStarted());
    ASSERT_EQ (sessions.size(), sentBefore ? 0 : 1);

    if (! sessions.isEmpty())
    {
        EXPECT_EQ (sessions[0].fields["product_name"], master->getName());
        EXPECT_EQ (sessions[0].fields["version"], juce::String (master->getVersionNumber(), 2));
    }

    master.reset();
    effect.reset();
    API_Adaptor::setBaseAddress ({});
}
