import QtQuick
import QtTest
import "../../../gaugelet/package"
import "../../../gaugelet/package/Units.js" as Units

// The monitor's components alone, fed plain values.
Item {
    id: stage
    width: 600
    height: 400

    Component {
        id: figureViewComponent
        FigureView {}
    }
    Component {
        id: graphComponent
        HistoryGraph {
            width: 300
            height: 100
        }
    }
    Component {
        id: pillComponent
        Pill {}
    }
    Component {
        id: pickerComponent
        AnimationPicker {
            width: 400
        }
    }
    Component {
        id: figureComponent
        Figure {}
    }
    Component {
        id: imagePickerComponent
        ImagePicker {
            width: 300
        }
    }

    TestCase {
        name: "GaugeletComponents"
        when: windowShown

        function findChild(item, name) {
            if (!item)
                return null;
            if (item.objectName === name)
                return item;
            for (let i = 0; i < item.children.length; ++i) {
                const found = findChild(item.children[i], name);
                if (found)
                    return found;
            }
            return null;
        }

        function test_rate_units_data() {
            return [
                { tag: "zero", bytes: 0, text: "0 B/s" },
                { tag: "999 B/s", bytes: 999, text: "999 B/s" },
                { tag: "1 000 B/s", bytes: 1000, text: "1.0 KB/s" },
                { tag: "1 500 000 B/s", bytes: 1500000, text: "1.5 MB/s" },
                { tag: "just below a megabyte", bytes: 999960, text: "1.0 MB/s" },
                { tag: "2.5 GB/s", bytes: 2.5e9, text: "2.5 GB/s" },
                { tag: "negative", bytes: -5, text: "0 B/s" },
                { tag: "not a number", bytes: NaN, text: "0 B/s" }
            ];
        }

        function test_rate_units(data) {
            const view = createTemporaryObject(figureViewComponent, stage,
                                               { detailed: true, networkDown: data.bytes,
                                                 networkUp: data.bytes });
            verify(view);
            compare(findChild(findChild(view, "downFigure"), "figureValue").text, data.text);
            compare(findChild(findChild(view, "upFigure"), "figureValue").text, data.text);
        }

        function test_loads_follow_properties() {
            const view = createTemporaryObject(figureViewComponent, stage,
                                               { cpuUsage: 12.4, memUsage: 99.6 });
            compare(findChild(findChild(view, "cpuFigure"), "figureValue").text, "12%");
            compare(findChild(findChild(view, "memFigure"), "figureValue").text, "100%");
            view.cpuUsage = 150;
            compare(findChild(findChild(view, "cpuFigure"), "figureValue").text, "100%");
            verify(!findChild(view, "gpuFigure").visible);
            verify(!findChild(view, "downFigure").visible);
            view.detailed = true;
            verify(findChild(view, "gpuFigure").visible);
            verify(findChild(view, "downFigure").visible);
        }

        // Figures keep their width whatever the value, so the pill does not jitter.
        function test_figure_width_is_steady() {
            const figure = createTemporaryObject(figureComponent, stage,
                                                 { label: "CPU", value: "5%" });
            const narrow = figure.width;
            figure.value = "100%";
            compare(figure.width, narrow);
            figure.value = "57%";
            compare(figure.width, narrow);
        }

        function test_temperature_text_data() {
            return [
                { tag: "no reading", celsius: -1, text: "—" },
                { tag: "not a number", celsius: NaN, text: "—" },
                { tag: "zero", celsius: 0, text: "0 °C" },
                { tag: "rounded", celsius: 47.6, text: "48 °C" }
            ];
        }

        function test_temperature_text(data) {
            compare(Units.temperature(data.celsius), data.text);
        }

        function test_graph_points_data() {
            return [
                { tag: "empty", history: [] },
                { tag: "one", history: [40] },
                { tag: "sixty", history: Array.from({ length: 60 }, (_, i) => i % 100) }
            ];
        }

        function test_graph_points(data) {
            const graph = createTemporaryObject(graphComponent, stage, { history: data.history });
            compare(graph.points.length, data.history.length);
            for (let i = 0; i < data.history.length; ++i)
                fuzzyCompare(graph.points[i].y, graph.height * (1 - data.history[i] / 100), 0.01);
            if (data.history.length > 1) {
                compare(graph.points[0].x, 0);
                compare(graph.points[data.history.length - 1].x, graph.width);
            }
        }

        function test_pill_layouts_data() {
            const frame = Qt.resolvedUrl("../../../gaugelet/package/animations/runner/active/sprite-0-symbolic.svg");
            return [
                { tag: "compact", type: 0, vertical: false, frame: "", visible: ["figureView"],
                  hidden: ["spriteView", "verticalCpuFigure"] },
                { tag: "sprite", type: 1, vertical: false, frame: frame,
                  visible: ["spriteView", "spriteCpuFigure"], hidden: ["figureView"] },
                { tag: "sprite without a frame", type: 1, vertical: false, frame: "",
                  visible: ["figureView"], hidden: ["spriteView"] },
                { tag: "detailed", type: 2, vertical: false, frame: frame,
                  visible: ["figureView"], hidden: ["spriteView"] },
                { tag: "vertical figures", type: 2, vertical: true, frame: "",
                  visible: ["verticalCpuFigure"], hidden: ["figureView", "spriteView"] },
                { tag: "vertical sprite", type: 1, vertical: true, frame: frame,
                  visible: ["spriteView"], hidden: ["figureView", "verticalCpuFigure",
                                                    "spriteCpuFigure"] }
            ];
        }

        function test_pill_layouts(data) {
            const pill = createTemporaryObject(pillComponent, stage,
                                               { displayType: data.type, vertical: data.vertical,
                                                 frame: data.frame, dockSize: 48,
                                                 pillWidth: 220 });
            for (const name of data.visible)
                verify(findChild(pill, name).visible, name);
            for (const name of data.hidden)
                verify(!findChild(pill, name).visible, name);
            if (data.vertical)
                compare(pill.implicitWidth, pill.implicitHeight);
            else
                compare(pill.implicitWidth, 220);
        }

        // A path that cannot be read shows the hint, quietly; a picture shows itself.
        function test_picture_preview() {
            const chooser = createTemporaryObject(imagePickerComponent, stage,
                                                  { path: "/nonexistent/picture.png" });
            const preview = findChild(chooser, "imagePreview");
            verify(!preview.pictureShown);
            chooser.path = Qt.resolvedUrl("../../../gaugelet/package/dcc-gaugelet.svg");
            tryVerify(() => preview.pictureShown);
            chooser.path = "/nonexistent/other.png";
            verify(!preview.pictureShown);
            chooser.path = "";
            verify(!preview.pictureShown);
        }

        function test_picker_selects() {
            const picker = createTemporaryObject(pickerComponent, stage,
                                                 { animationIds: ["fan", "heart"],
                                                   currentId: "fan" });
            const spy = createTemporaryQmlObject("import QtTest; SignalSpy {}", stage);
            spy.target = picker;
            spy.signalName = "selected";
            const tile = findChild(picker, "animationTile_heart");
            verify(tile);
            mouseClick(tile);
            compare(spy.count, 1);
            compare(spy.signalArguments[0][0], "heart");
        }
    }
}
