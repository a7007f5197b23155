import QtQuick

// What a click or the wheel on the pill does: the action names stored in the settings mapped
// to the applet's commands, in two tables.
QtObject {
    id: root

    property var applet: null
    // One wheel notch moves the volume and the position by these amounts.
    property real volumeStep: 0.05
    property real seekStepMicroseconds: 5000000

    signal popupToggleRequested()
    signal menuToggleRequested()

    readonly property var clickActions: ({
        "play_pause": () => root.applet.playPause(),
        "next": () => root.applet.next(),
        "previous": () => root.applet.previous(),
        "toggle_popup": () => root.popupToggleRequested(),
        "toggle_menu": () => root.menuToggleRequested(),
        "raise_player": () => root.applet.raisePlayer(),
        "none": () => {}
    })

    // steps > 0 is the wheel turned away from the user.
    readonly property var wheelActions: ({
        "track": steps => steps > 0 ? root.applet.next() : root.applet.previous(),
        "volume": steps => root.applet.setVolume(
                      Math.max(0, Math.min(1, root.applet.volume + steps * root.volumeStep))),
        "seek": steps => root.applet.seek(steps * root.seekStepMicroseconds)
    })

    // Returns whether the name was known; an unknown name does nothing.
    function run(name) {
        const action = clickActions[name]
        if (!action || !applet)
            return false
        action()
        return true
    }

    function turnWheel(scrollAction, steps, inverted) {
        const action = wheelActions[scrollAction]
        if (!action || !applet || steps === 0)
            return false
        action(inverted ? -steps : steps)
        return true
    }
}
