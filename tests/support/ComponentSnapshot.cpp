#include "support/ComponentSnapshot.h"

#include "TestBuildPaths.h"

bool saveComponentSnapshot (juce::Component& component, const juce::File& pngFile, float scale)
{
    if (component.getWidth() <= 0 || component.getHeight() <= 0)
        return false;

    const auto image = component.createComponentSnapshot (component.getLocalBounds(), true, scale);

    if (! pngFile.getParentDirectory().createDirectory())
        return false;

    pngFile.deleteFile();
    juce::FileOutputStream stream (pngFile);

    if (! stream.openedOk())
        return false;

    juce::PNGImageFormat png;
    return png.writeImageToStream (image, stream);
}

juce::File getSnapshotFolder()
{
    // Made here, so that a test that writes into it does not depend on an earlier one having
    // made it (a clean build folder, a test run on its own).
    const auto configured = juce::SystemStats::getEnvironmentVariable ("MORVEL_SNAPSHOT_DIR", {});
    const auto folder = configured.isNotEmpty() && juce::File::isAbsolutePath (configured)
                          ? juce::File (configured)
                          : juce::File (MORVEL_BUILD_DIR).getChildFile ("snapshots");
    folder.createDirectory();
    return folder;
}
