import QtQuick
import "Units.js" as Units

// The pill's backdrop: a rounded shape in the theme's colour or, when set, the user's picture
// cropped to the shape, shifted by the offsets and blurred by averaging shifted copies.
Canvas {
    id: backdrop

    antialiasing: true

    property color color
    // Laid over a picture, so that the figures stay readable on it.
    property color scrim: "transparent"
    property real radius: 0
    property string imagePath
    property bool blurEnabled: false
    property int blurRadius: 0
    property int offsetX: 0
    property int offsetY: 0

    readonly property string imageSource: Units.fileUrl(imagePath)
    // Whether the picture is on show; a missing or unreadable file leaves it false, silently.
    readonly property bool pictureShown: loadedSource !== "" && loadedSource === imageSource
    property string loadedSource
    readonly property int blurRings: 3
    readonly property int blurSamplesPerRing: 8

    function roundedPath(ctx) {
        const r = Math.min(radius, width / 2, height / 2);
        ctx.beginPath();
        ctx.moveTo(r, 0);
        ctx.arcTo(width, 0, width, height, r);
        ctx.arcTo(width, height, 0, height, r);
        ctx.arcTo(0, height, 0, 0, r);
        ctx.arcTo(0, 0, width, 0, r);
        ctx.closePath();
    }

    // Scaled to cover the shape with room for the offsets and the blur, centred.
    function coverRect(image) {
        const margin = 2 * (50 + (blurEnabled ? blurRadius : 0));
        const scale = Math.max((width + margin) / Math.max(1, image.width),
                               (height + margin) / Math.max(1, image.height));
        const w = image.width * scale;
        const h = image.height * scale;
        return { x: (width - w) / 2 + offsetX, y: (height - h) / 2 + offsetY, w: w, h: h,
                 scale: scale };
    }

    // Shifted copies to average: rings up to the blur radius, or, for a sharp picture scaled up,
    // a small square that softens the enlarged pixels.
    function sampleOffsets(scale) {
        const offsets = [{ dx: 0, dy: 0 }];
        if (!blurEnabled || blurRadius <= 0) {
            const spread = Math.min(4, Math.max(0, scale - 1) / 3);
            if (spread > 0.25) {
                for (const [sx, sy] of [[-1, -1], [1, -1], [-1, 1], [1, 1]])
                    offsets.push({ dx: sx * spread, dy: sy * spread });
            }
            return offsets;
        }
        for (let ring = 1; ring <= blurRings; ++ring) {
            const distance = blurRadius * ring / blurRings;
            for (let i = 0; i < blurSamplesPerRing; ++i) {
                const angle = (i + ring / 2) * 2 * Math.PI / blurSamplesPerRing;
                offsets.push({ dx: distance * Math.cos(angle), dy: distance * Math.sin(angle) });
            }
        }
        return offsets;
    }

    function paintImage(ctx) {
        const image = ctx.createImageData(imageSource);
        const rect = coverRect(image);
        const offsets = sampleOffsets(rect.scale);
        // Drawing copy n with opacity 1/n leaves the plain average of all copies.
        for (let n = 0; n < offsets.length; ++n) {
            ctx.globalAlpha = 1 / (n + 1);
            ctx.drawImage(imageSource, rect.x + offsets[n].dx, rect.y + offsets[n].dy,
                          rect.w, rect.h);
        }
        ctx.globalAlpha = 1;
    }

    function takePicture() {
        if (imageSource !== "" && isImageLoaded(imageSource))
            loadedSource = imageSource;
        else if (imageSource !== "")
            loadImage(imageSource);
        requestPaint();
    }

    onPaint: {
        const ctx = getContext("2d");
        ctx.reset();
        roundedPath(ctx);
        ctx.clip();
        ctx.fillStyle = color;
        ctx.fillRect(0, 0, width, height);
        if (imageSource !== "" && isImageLoaded(imageSource)) {
            paintImage(ctx);
            ctx.fillStyle = scrim;
            ctx.fillRect(0, 0, width, height);
        }
    }

    onImageSourceChanged: takePicture()
    onImageLoaded: {
        if (isImageLoaded(imageSource))
            loadedSource = imageSource;
        requestPaint();
    }
    onColorChanged: requestPaint()
    onScrimChanged: requestPaint()
    onRadiusChanged: requestPaint()
    onBlurEnabledChanged: requestPaint()
    onBlurRadiusChanged: requestPaint()
    onOffsetXChanged: requestPaint()
    onOffsetYChanged: requestPaint()
    onWidthChanged: requestPaint()
    onHeightChanged: requestPaint()
    Component.onCompleted: takePicture()
}
