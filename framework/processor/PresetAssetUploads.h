#pragma once

/** The hook a processor offers when a preset of it is shared: before the save panel writes and
    uploads the preset, it asks the processor (InternalPlugin) to upload what the preset needs
    besides its own file, such as an audio file the sound plays, and to name the uploads in the
    loaded preset's record, so the preset written next carries them. The panel calls it only
    while "share online" is ticked. A processor without such assets does not take this on.

    Threads: message thread; it may wait for the web service.
*/
class PresetAssetUploads
{
public:
    virtual ~PresetAssetUploads() = default;

    /** developerAccount: whether the fixed developer account saves. */
    virtual void uploadPresetAssets (bool developerAccount) = 0;
};
