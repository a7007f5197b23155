import QtQuick
import "Units.js" as Units

// The CPU load history: a line over a grid, oldest on the left, with the current value.
Canvas {
    id: graph

    property var history: []
    property color lineColor
    property color gridColor
    property color textColor
    property real pixelSize: 11
    property int gridRows: 4
    property int gridColumns: 6

    // One point per history entry, in pixels; the newest is at the right edge.
    readonly property var points: {
        const values = history ? Array.from(history) : [];
        const step = values.length > 1 ? width / (values.length - 1) : 0;
        return values.map((value, i) => Qt.point(values.length > 1 ? i * step : width,
                                                  height - height * Units.clampPercent(value) / 100));
    }
    readonly property real currentValue: history && history.length > 0
                                         ? history[history.length - 1] : 0

    function paintGrid(ctx) {
        ctx.strokeStyle = gridColor;
        ctx.lineWidth = 1;
        ctx.beginPath();
        for (let row = 0; row <= gridRows; ++row) {
            const y = Math.round(row * (height - 1) / gridRows) + 0.5;
            ctx.moveTo(0, y);
            ctx.lineTo(width, y);
        }
        for (let column = 0; column <= gridColumns; ++column) {
            const x = Math.round(column * (width - 1) / gridColumns) + 0.5;
            ctx.moveTo(x, 0);
            ctx.lineTo(x, height);
        }
        ctx.stroke();
    }

    function paintLine(ctx) {
        if (points.length === 0)
            return;
        ctx.beginPath();
        ctx.moveTo(points[0].x, points[0].y);
        for (let i = 1; i < points.length; ++i)
            ctx.lineTo(points[i].x, points[i].y);
        ctx.strokeStyle = lineColor;
        ctx.lineWidth = 2;
        ctx.lineJoin = "round";
        ctx.stroke();
        ctx.lineTo(points[points.length - 1].x, height);
        ctx.lineTo(points[0].x, height);
        ctx.closePath();
        ctx.fillStyle = Qt.rgba(lineColor.r, lineColor.g, lineColor.b, 0.18);
        ctx.fill();
    }

    onPaint: {
        const ctx = getContext("2d");
        ctx.reset();
        paintGrid(ctx);
        paintLine(ctx);
    }

    onPointsChanged: requestPaint()
    onLineColorChanged: requestPaint()
    onGridColorChanged: requestPaint()

    Text {
        objectName: "graphCurrentValue"
        anchors.right: parent.right
        anchors.top: parent.top
        anchors.margins: 4
        text: Units.percent(graph.currentValue)
        color: graph.textColor
        font.pixelSize: graph.pixelSize
        font.bold: true
    }
}
