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
    const auto configured = juce::SystemStats::getEnvironmentVariable ("MORVEL_SNAPSHOT_DIR", {});

    if (configured.isNotEmpty() && juce::File::isAbsolutePath (configured))
        return juce::File (configured);

    return juce::File (MORVEL_BUILD_DIR).getChildFile ("snapshots");
}
