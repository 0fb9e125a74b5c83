/*
 * Checks reading and file writing against bad input as well as good. The reader's tests start from
 * one sample tree, put into bytes by JUCE's own writer, and hand those bytes over whole, cut short
 * or with a byte changed; others build malformed data by hand or from random numbers. Refusals are
 * judged by an invalid tree together with a message, while the random rounds ask just that the
 * call returns. The file test runs in order on one target, since its later steps rely on the
 * content left by the earlier ones.
 */
#include "framework/state/SafeFileWriter.h"
#include "framework/state/ValueTreeData.h"

#include <gtest/gtest.h>

namespace
{
    juce::ValueTree sampleTree()
    {
        juce::ValueTree root ("root");
        root.setProperty ("int", 3, nullptr);
        root.setProperty ("double", 0.25, nullptr);
        root.setProperty ("text", "hello", nullptr);
        root.setProperty ("flag", true, nullptr);
        // The cast binds before the shift, so 1 << 40 is worked out in 64 bits. The result,
        // 1099511627776, is too big for an int and so exercises the 64-bit kind.
        root.setProperty ("big", (juce::int64) 1 << 40, nullptr);
        juce::Array<juce::var> list { 1, "two", 3.0 };
        root.setProperty ("list", list, nullptr);
        juce::MemoryBlock blob ("abc", 3);
        root.setProperty ("blob", blob, nullptr);

        juce::ValueTree child ("child");
        child.setProperty ("x", -7, nullptr);
        // Has neither properties nor children, so zero counts are read too, two levels below the
        // root.
        child.appendChild (juce::ValueTree ("grandchild"), nullptr);
        root.appendChild (child, nullptr);
        return root;
    }

    juce::MemoryBlock bytes (const juce::ValueTree& t)
    {
        juce::MemoryBlock block;
        juce::MemoryOutputStream out (block, false);
        t.writeToStream (out);
        return block;
    }
}

TEST (ValueTreeData, ReadsEveryKindOfValueBackByteForByte)
{
    const auto written = bytes (sampleTree());
    const auto tree = ValueTreeData::read (written.getData(), written.getSize());

    ASSERT_TRUE (tree.isEquivalentTo (sampleTree()));
    // Stricter than the check above, which lets an int equal a double of the same value: a changed
    // kind or property order shows up here.
    EXPECT_EQ (bytes (tree), written);
}

TEST (ValueTreeData, EveryTruncationIsRefusedWithAReason)
{
    const auto written = bytes (sampleTree());

    // Runs from empty input to one byte short. That last cut loses just the grandchild's child
    // count of zero, the easiest loss to overlook.
    for (size_t length = 0; length < written.getSize(); ++length)
    {
        juce::String error;
        EXPECT_FALSE (ValueTreeData::read (written.getData(), length, &error).isValid()) << length;
        EXPECT_TRUE (error.isNotEmpty()) << length;
    }
}

TEST (ValueTreeData, CountsAndNestingBeyondTheDataAreRefused)
{
    struct Case { const char* what; std::function<void (juce::MemoryOutputStream&)> write; };

    const Case cases[] =
    {
        { "huge child count", [] (auto& o) { o.writeString ("t"); o.writeCompressedInt (0); o.writeCompressedInt (0x7fffffff); } },
        { "huge property count", [] (auto& o) { o.writeString ("t"); o.writeCompressedInt (0x7fffffff); } },
        { "negative count", [] (auto& o) { o.writeString ("t"); o.writeCompressedInt (-1); } },
        { "huge binary value", [] (auto& o) { o.writeString ("t"); o.writeCompressedInt (1); o.writeString ("p");
                                               o.writeCompressedInt (0x7ffffff0); o.writeByte (8); } },
        { "huge array", [] (auto& o) { o.writeString ("t"); o.writeCompressedInt (1); o.writeString ("p");
                                        // The stated size of 10 covers the kind byte and the five
                                        // bytes of the count, leaving at most four bytes for
                                        // 2147483647 elements.
                                        o.writeCompressedInt (10); o.writeByte (7); o.writeCompressedInt (0x7fffffff); } },
        { "deep nesting", [] (auto& o) { for (int i = 0; i < 1000; ++i) { o.writeString ("t"); o.writeCompressedInt (0); o.writeCompressedInt (1); } } },
        { "no type", [] (auto& o) { o.writeByte (0); } },
    };

    for (const auto& c : cases)
    {
        juce::MemoryOutputStream out;
        c.write (out);
        // Declared inside the loop, so a message from an earlier case cannot satisfy the check
        // below.
        juce::String error;
        EXPECT_FALSE (ValueTreeData::read (out.getData(), out.getDataSize(), &error).isValid()) << c.what;
        EXPECT_TRUE (error.isNotEmpty()) << c.what;
    }
}

TEST (ValueTreeData, RandomBytesNeverCrash)
{
    // A fixed seed gives the same bytes on each run, so a crash can be repeated.
    juce::Random random (7);

    for (int i = 0; i < 2000; ++i)
    {
        // The range's end is exclusive: 1 to 255 bytes.
        juce::MemoryBlock noise ((size_t) random.nextInt ({ 1, 256 }));
        random.fillBitsRandomly (noise.getData(), noise.getSize());
        ValueTreeData::read (noise.getData(), noise.getSize());
    }

    // Random changes to a good tree: read or refused, never a crash.
    const auto good = bytes (sampleTree());

    for (int i = 0; i < 2000; ++i)
    {
        // Starts again from the good bytes, so damage does not pile up; the new byte may happen to
        // equal the old one.
        auto damaged = good;
        static_cast<juce::uint8*> (damaged.getData())[random.nextInt ((int) damaged.getSize())] = (juce::uint8) random.nextInt (256);
        ValueTreeData::read (damaged.getData(), damaged.getSize());
    }

    SUCCEED();
}

TEST (SafeFileWriter, AFailedWriteLeavesTheOldFileAndAnUnreadableOneIsKept)
{
    // Picks an unused name without creating the folder, so the first write also has to make it.
    const auto folder = juce::File::getSpecialLocation (juce::File::tempDirectory).getNonexistentChildFile ("safe-write", {});
    const auto target = folder.getChildFile ("settings.bin");

    ASSERT_TRUE (SafeFileWriter::writeText (target, "first"));
    EXPECT_EQ (target.loadFileAsString(), "first");

    // The writer gives up half-way (as on a full disk): the old content stays.
    EXPECT_FALSE (SafeFileWriter::write (target, [] (juce::OutputStream& out) { out.writeText ("sec", false, false, nullptr); return false; }));
    EXPECT_EQ (target.loadFileAsString(), "first");
    // A visible temporary file left beside the target by the failed write would make this 2.
    EXPECT_EQ (folder.getNumberOfChildFiles (juce::File::findFiles | juce::File::ignoreHiddenFiles), 1);

    ASSERT_TRUE (SafeFileWriter::writeText (target, "second"));
    EXPECT_EQ (target.loadFileAsString(), "second");

    const auto aside = SafeFileWriter::moveAside (target);
    EXPECT_FALSE (target.exists());
    EXPECT_EQ (aside.loadFileAsString(), "second");

    folder.deleteRecursively();
}
