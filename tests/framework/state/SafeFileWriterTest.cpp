#include "framework/state/SafeFileWriter.h"

#include <gtest/gtest.h>

#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

namespace
{
    /** The names of the files below a folder whose permissions or other attributes changed while
        the watch was open (the kernel's own record, so nothing depends on timing).
    */
    struct AttributeWatch
    {
        explicit AttributeWatch (const juce::File& folder)
            : fd (::inotify_init1 (IN_NONBLOCK | IN_CLOEXEC))
        {
            if (fd >= 0)
                ::inotify_add_watch (fd, folder.getFullPathName().toRawUTF8(), IN_CREATE | IN_ATTRIB);
        }

        ~AttributeWatch()     { if (fd >= 0) ::close (fd); }

        /** Every event so far as "create <name>" or "attrib <name>". */
        juce::StringArray events()
        {
            juce::StringArray seen;
            alignas (inotify_event) char buffer[16384];

            for (;;)
            {
                const auto n = ::read (fd, buffer, sizeof (buffer));

                if (n <= 0)
                    return seen;

                for (ssize_t at = 0; at < n;)
                {
                    const auto* event = reinterpret_cast<const inotify_event*> (buffer + at);
                    const auto name = event->len > 0 ? juce::String::fromUTF8 (event->name) : juce::String();
                    seen.add (((event->mask & IN_ATTRIB) != 0 ? "attrib " : "create ") + name);
                    at += (ssize_t) sizeof (inotify_event) + (ssize_t) event->len;
                }
            }
        }

        int fd;
    };
}

//==============================================================================
// A secrets file is written through a temporary file beside it; that temporary holds the secret
// from its first byte, so it must be owner-only from the moment it exists, never made with the
// usual permissions and narrowed afterwards (another user could open it in between).
TEST (SafeFileWriter, AnOwnerOnlyFileIsCreatedOwnerOnlyFromItsFirstMoment)
{
    juce::TemporaryFile root;
    const auto folder = root.getFile();
    ASSERT_TRUE (folder.createDirectory());
    const auto target = folder.getChildFile ("secrets");

    const auto previousMask = ::umask (022);
    AttributeWatch watch (folder);
    ASSERT_GE (watch.fd, 0);

    juce::String seenWhileWriting;
    mode_t modeWhileWriting = 0;

    const auto written = SafeFileWriter::write (target, [&] (juce::OutputStream&) -> bool
    {
        // The temporary file as the secret goes in: its mode, and whether it was ever changed.
        for (const auto& f : folder.findChildFiles (juce::File::findFiles, false, "*", juce::File::FollowSymlinks::no))
        {
            struct stat info {};

            if (::stat (f.getFullPathName().toRawUTF8(), &info) == 0)
                modeWhileWriting = info.st_mode & 0777;
        }

        seenWhileWriting = watch.events().joinIntoString (", ");
        return true;
    }, true);

    ::umask (previousMask);

    ASSERT_TRUE (written);
    EXPECT_EQ (modeWhileWriting, (mode_t) 0600);
    EXPECT_TRUE (seenWhileWriting.startsWith ("create ")) << seenWhileWriting;
    EXPECT_FALSE (seenWhileWriting.contains ("attrib")) << "the temporary was made open and narrowed afterwards: " << seenWhileWriting;

    struct stat info {};
    ASSERT_EQ (::stat (target.getFullPathName().toRawUTF8(), &info), 0);
    EXPECT_EQ (info.st_mode & 0777, (mode_t) 0600);

    folder.deleteRecursively();
}
