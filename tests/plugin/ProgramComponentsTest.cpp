#include "plugin/ProgramComponents.h"

#include "effects/processors/glitch/GaterProcessor.h"
#include "framework/processor/ProcessorFactory.h"
#include "framework/state/MySharedData.h"
#include "online/API_Adaptor.h"
#include "support/StandInService.h"

#include <gtest/gtest.h>

// A processor asks the service for its presets and clips through a web client of its own; that
// client speaks for whoever is signed in to the program, like the browser's and the library's.
TEST (ProgramComponents, AProcessorsOwnWebClientSpeaksForTheSignedInAccount)
{
    StandInService service;
    API_Adaptor::setBaseAddress (service.getBaseAddress());
    service.setReply ("/clip/get_audio_info/", "{}");

    const auto shared = MySharedData::getInstance();   // held, as every processor holds it
    auto account = shared->getUserData();
    account.setProperty ("id", 7, nullptr);
    account.setProperty ("email", "sam@example.invalid", nullptr);

    {
        const std::unique_ptr<InternalPlugin> processor (ProcessorFactory::create (GaterProcessor::typeId));
        ASSERT_NE (processor, nullptr);
        processor->getWebClient().requestClipRecord (11, true, true);
    }

    account.removeProperty ("email", nullptr);
    account.removeProperty ("id", nullptr);
    API_Adaptor::setBaseAddress ({});

    ASSERT_EQ (service.countRequestsTo ("/clip/get_audio_info/"), 1);

    for (const auto& request : service.getRequests())
        if (request.path == "/clip/get_audio_info/")
            EXPECT_EQ (request.fields["email"], "sam@example.invalid");
}
