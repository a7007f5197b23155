import QtQuick

// A small line icon drawn in code (the package carries no icon theme), one drawing per name.
Canvas {
    id: root

    property string name: "play"
    property color color: "black"

    implicitWidth: 16
    implicitHeight: 16
    renderStrategy: Canvas.Cooperative

    readonly property var drawings: ({
        "play": (c, s) => { polygon(c, [[0.28, 0.18], [0.82, 0.5], [0.28, 0.82]], s); c.fill() },
        "pause": (c, s) => {
            c.fillRect(0.24 * s, 0.18 * s, 0.18 * s, 0.64 * s)
            c.fillRect(0.58 * s, 0.18 * s, 0.18 * s, 0.64 * s)
        },
        "next": (c, s) => {
            polygon(c, [[0.18, 0.2], [0.62, 0.5], [0.18, 0.8]], s); c.fill()
            c.fillRect(0.66 * s, 0.2 * s, 0.14 * s, 0.6 * s)
        },
        "previous": (c, s) => {
            polygon(c, [[0.82, 0.2], [0.38, 0.5], [0.82, 0.8]], s); c.fill()
            c.fillRect(0.2 * s, 0.2 * s, 0.14 * s, 0.6 * s)
        },
        "shuffle": (c, s) => {
            line(c, [[0.12, 0.3], [0.35, 0.3], [0.65, 0.7], [0.86, 0.7]], s)
            line(c, [[0.12, 0.7], [0.35, 0.7], [0.65, 0.3], [0.86, 0.3]], s)
            arrowHead(c, 0.86, 0.3, s); arrowHead(c, 0.86, 0.7, s)
        },
        "loop": (c, s) => loopShape(c, s),
        "loopTrack": (c, s) => {
            loopShape(c, s)
            c.font = "bold " + Math.round(0.36 * s) + "px sans-serif"
            c.textAlign = "center"; c.textBaseline = "middle"
            c.fillText("1", 0.5 * s, 0.52 * s)
        },
        "volume": (c, s) => {
            polygon(c, [[0.12, 0.38], [0.3, 0.38], [0.52, 0.18], [0.52, 0.82], [0.3, 0.62],
                        [0.12, 0.62]], s)
            c.fill()
            c.beginPath(); c.arc(0.52 * s, 0.5 * s, 0.3 * s, -0.8, 0.8); c.stroke()
        },
        "settings": (c, s) => {
            c.beginPath(); c.arc(0.5 * s, 0.5 * s, 0.28 * s, 0, 2 * Math.PI); c.stroke()
            c.beginPath(); c.arc(0.5 * s, 0.5 * s, 0.1 * s, 0, 2 * Math.PI); c.fill()
            for (let i = 0; i < 8; ++i) {
                const a = i * Math.PI / 4
                line(c, [[0.5 + 0.3 * Math.cos(a), 0.5 + 0.3 * Math.sin(a)],
                         [0.5 + 0.44 * Math.cos(a), 0.5 + 0.44 * Math.sin(a)]], s)
            }
        },
        "back": (c, s) => line(c, [[0.62, 0.18], [0.3, 0.5], [0.62, 0.82]], s),
        "note": (c, s) => {
            line(c, [[0.62, 0.72], [0.62, 0.16], [0.84, 0.26]], s)
            c.beginPath(); c.ellipse(0.3 * s, 0.6 * s, 0.32 * s, 0.24 * s); c.fill()
        }
    })

    function polygon(c, points, s) {
        c.beginPath()
        c.moveTo(points[0][0] * s, points[0][1] * s)
        for (let i = 1; i < points.length; ++i)
            c.lineTo(points[i][0] * s, points[i][1] * s)
        c.closePath()
    }
    function line(c, points, s) {
        c.beginPath()
        c.moveTo(points[0][0] * s, points[0][1] * s)
        for (let i = 1; i < points.length; ++i)
            c.lineTo(points[i][0] * s, points[i][1] * s)
        c.stroke()
    }
    function arrowHead(c, x, y, s) {
        polygon(c, [[x - 0.12, y - 0.1], [x + 0.04, y], [x - 0.12, y + 0.1]], s)
        c.fill()
    }
    function loopShape(c, s) {
        line(c, [[0.2, 0.6], [0.2, 0.3], [0.8, 0.3]], s)
        line(c, [[0.8, 0.4], [0.8, 0.7], [0.2, 0.7]], s)
        arrowHead(c, 0.8, 0.3, s)
        polygon(c, [[0.32, 0.6], [0.16, 0.7], [0.32, 0.8]], s); c.fill()
    }

    onNameChanged: requestPaint()
    onColorChanged: requestPaint()
    onWidthChanged: requestPaint()
    onHeightChanged: requestPaint()

    onPaint: {
        const c = getContext("2d")
        const s = Math.min(width, height)
        c.reset()
        c.fillStyle = color
        c.strokeStyle = color
        c.lineWidth = Math.max(1.2, s / 12)
        c.lineCap = "round"
        c.lineJoin = "round"
        const draw = drawings[name]
        if (draw)
            draw(c, s)
    }
}
