#include <benchmark/benchmark.h>

#include "online/API_Adaptor.h"
#include "support/StandInService.h"

// What the web client costs its caller while the service is slow to answer (a stand-in that
// stalls each reply by 200 ms): a synchronous call waits the stall (and no more), a queued call
// returns at once, and a client that goes while its request stalls is gone well within 2 s.

namespace
{
    constexpr int stallMs = 200;

    struct StalledService
    {
        StalledService()
        {
            useStandInServices();
            service.setReply ("/customer/login/", R"({"response": "ok"})", stallMs);
            API_Adaptor::setBaseAddress (service.getBaseAddress());
        }

        ~StalledService()   { API_Adaptor::setBaseAddress ({}); }

        juce::URL login() const   { return juce::URL (service.getBaseAddress() + "customer/login/").withParameter ("email", "a@b.c"); }

        StandInService service;
    };

    void BM_SynchronousCallWaitsForTheStall (benchmark::State& state)
    {
        StalledService s;
        API_Adaptor client;

        for (auto _ : state)
        {
            const auto reply = client.sendRequest (s.login(), true);

            if (reply.tree["response"].toString() != "ok")
                state.SkipWithError ("no reply");
        }

        state.counters["stall ms"] = stallMs;
    }

    void BM_QueuedCallReturnsAtOnce (benchmark::State& state)
    {
        StalledService s;
        API_Adaptor client;
        int i = 0;

        for (auto _ : state)
            client.addRequest (s.login().withParameter ("n", juce::String (i++)), API_Adaptor::formPost, {});

        client.clearAll();
    }

    void BM_ClientGoesWhileItsRequestStalls (benchmark::State& state)
    {
        StalledService s;
        s.service.setReply ("/customer/login/", R"({})", 60000);

        for (auto _ : state)
        {
            state.PauseTiming();
            auto client = std::make_unique<API_Adaptor>();
            const auto before = s.service.getRequests().size();
            client->addRequest (s.login(), API_Adaptor::formPost, {});

            if (! s.service.waitForRequests (before + 1, 20000))
                state.SkipWithError ("the request never arrived");

            state.ResumeTiming();
            client.reset();
        }
    }
}

BENCHMARK (BM_SynchronousCallWaitsForTheStall)->Unit (benchmark::kMillisecond)->Iterations (5)->UseRealTime();
BENCHMARK (BM_QueuedCallReturnsAtOnce)->Unit (benchmark::kMicrosecond)->Iterations (200)->UseRealTime();
BENCHMARK (BM_ClientGoesWhileItsRequestStalls)->Unit (benchmark::kMillisecond)->Iterations (5)->UseRealTime();
