#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

class MidiParam;

/** Carries out a chosen item of a parameter's menu on one parameter (for menus that a graph opens
    for a parameter that is not its own control's):
    221 learn, 222 clear the triggers, 50000.. beat quantisation, 40000.. pitch quantisation,
    60000.. base key (mod 12), 11 the modulation-link viewer (opened near the pointer when
    menuOwner sits in an editor window), 12 invert. Anything else, a null parameter and ids <= 0
    do nothing. Message thread.
*/
void performParameterMenuAction (int id, MidiParam* parameter, juce::Component* menuOwner);

/** Calls action (id) for every item of a menu and its submenus with the item's own id, so a menu
    that combines several parameters' menus can route each item to its parameter.
*/
juce::PopupMenu routeMenuItems (const juce::PopupMenu& menu, std::function<void (int)> action);
