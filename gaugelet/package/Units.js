.pragma library

// Number formatting shared by the views; the texts around the numbers are translated by them.

const rateUnits = ["B/s", "KB/s", "MB/s", "GB/s"];
const sizeUnits = ["MB", "GB", "TB"];

function finiteOr(value, fallback) {
    return (typeof value === "number" && isFinite(value)) ? value : fallback;
}

function clampPercent(value) {
    return Math.max(0, Math.min(100, finiteOr(value, 0)));
}

function percent(value) {
    return Math.round(clampPercent(value)) + "%";
}

// Decimal steps (1000), one decimal above bytes; a value that would round up to 1000 of a unit
// is shown in the next one, so the text never reads "1000.0 KB/s".
function scaled(value, units, decimalsFromStep) {
    let amount = Math.max(0, finiteOr(value, 0));
    let step = 0;
    while (step < units.length - 1) {
        const decimals = step >= decimalsFromStep ? 1 : 0;
        if (Number(amount.toFixed(decimals)) < 1000)
            break;
        amount /= 1000;
        ++step;
    }
    const decimals = step >= decimalsFromStep ? 1 : 0;
    return amount.toFixed(decimals) + " " + units[step];
}

function rate(bytesPerSecond) {
    return scaled(bytesPerSecond, rateUnits, 1);
}

function megabytes(amount) {
    return scaled(amount, sizeUnits, 0);
}

function gibibytes(amount) {
    return Math.max(0, finiteOr(amount, 0)).toFixed(1);
}

// -1 (or anything below zero) means that there is no reading.
function hasTemperature(celsius) {
    return typeof celsius === "number" && isFinite(celsius) && celsius >= 0;
}

function temperature(celsius) {
    return hasTemperature(celsius) ? Math.round(celsius) + " °C" : "—";
}

// A local path or a scheme-less URL becomes a file URL; other URLs pass unchanged.
function fileUrl(location) {
    const text = location === undefined || location === null ? "" : location.toString();
    if (text === "")
        return "";
    if (text.startsWith("/"))
        return "file://" + text.split("/").map(encodeURIComponent).join("/");
    return text;
}

function uptimeParts(seconds) {
    const total = Math.max(0, Math.floor(finiteOr(seconds, 0)));
    return {
        days: Math.floor(total / 86400),
        hours: Math.floor((total % 86400) / 3600),
        minutes: Math.floor((total % 3600) / 60)
    };
}
