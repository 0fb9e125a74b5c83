#pragma once

#include "framework/processor/InternalPlugin.h"

#include <initializer_list>

/** Ties the worker threads of the processors that a processor holds as members (its compressor,
    its filter, its spectrum taps, or a member's member) to the owner's.

    An embedded processor runs jobs of its own on its own threads whenever a state reaches it
    outside its owner's state job: an owner's extra state applied directly, a host's state handed
    to it, a preset loaded into it. Those jobs run inside its derived code, so they must end
    before any part of it goes; it is never deleted itself, so the destroying delete that stops a
    processor's jobs never runs for it. Declared in the owner after every processor it names (the
    owner's last member is best), this object:

    - registers them with the owner, whose stopWorkerThreads stops their workers (and those of
      the processors they embed) together with its own: a delete of the owner signals them all,
      then waits for each, while everything is still whole;
    - when it goes, before the processors it names, stops their workers again, which covers an
      owner that is not deleted (one on the stack, or in a test's fixture), and takes them off
      the owner's list.

    Threads: built and destroyed with its owner (the message thread, or the thread a host builds
    instances on); add only while the owner is being built.
*/
class EmbeddedProcessors
{
public:
    explicit EmbeddedProcessors (InternalPlugin& owner, std::initializer_list<InternalPlugin*> embedded = {});
    ~EmbeddedProcessors();

    /** Names one more embedded processor (one the owner builds in its constructor's body). */
    void add (InternalPlugin& embedded);

private:
    InternalPlugin& owner;
    juce::Array<InternalPlugin*> processors;

    JUCE_DECLARE_NON_COPYABLE (EmbeddedProcessors)
};
