// Plays the renderer's frames into xterm.js (headless) and checks, after each, every cell's glyph and
// colours and the cursor's place, visibility and shape against what the viewer's model holds.
//
// usage: node xterm_frames.mjs FRAMES.json
// FRAMES.json: {"steps": [{"name", "bytes" (base64), "rows" (25 strings of 80 glyphs),
//   "attributes" (25 strings of 80 two-digit hex attribute bytes), "cursor": [visible, row, column, block]}]}
// Exit 0 with "ok" when every step matches; 1 on a mismatch; 2 when the emulator cannot be loaded.
import { readFileSync } from "node:fs";
import { createRequire } from "node:module";

const require = createRequire(import.meta.url);
let Terminal;
try {
    ({ Terminal } = require("@xterm/headless"));
} catch (error) {
    console.error(`xterm_frames: cannot load @xterm/headless (run scripts/setup.sh): ${error.message}`);
    process.exit(2);
}

// PC colour (0-7) to the ANSI palette index: bits 0 and 2 change places.
const ansi = (pc) => (pc & 2) | ((pc & 1) << 2) | ((pc & 4) >> 2);

const frames = JSON.parse(readFileSync(process.argv[2], "utf8"));
const term = new Terminal({ cols: 80, rows: 25, allowProposedApi: true, scrollback: 0 });
const core = term._core;
const failures = [];

for (const step of frames.steps) {
    await new Promise((done) => term.write(Buffer.from(step.bytes, "base64"), done));
    const buffer = term.buffer.active;
    const cell = buffer.getNullCell();
    for (let row = 0; row < 25 && failures.length < 10; ++row) {
        const line = buffer.getLine(buffer.viewportY + row);
        for (let column = 0; column < 80 && failures.length < 10; ++column) {
            line.getCell(column, cell);
            const glyph = cell.getChars() || " ";
            const want = [...step.rows[row]][column];
            const attribute = parseInt(step.attributes[row].substr(column * 2, 2), 16);
            const where = `${step.name}: row ${row + 1} column ${column + 1}`;
            if (glyph !== want) failures.push(`${where}: glyph ${JSON.stringify(glyph)}, wanted ${JSON.stringify(want)}`);
            const background = cell.isBgPalette() ? cell.getBgColor() : -1;
            if (background !== ansi((attribute >> 4) & 7))
                failures.push(`${where}: background ${background}, wanted attribute ${attribute}`);
            // A blank shows no foreground and no blinking; a glyph must have both right.
            if (want === " " || want === "\u00a0") continue;
            const foreground = cell.isFgPalette() ? cell.getFgColor() : -1;
            if (foreground !== ansi(attribute & 7) + (attribute & 8))
                failures.push(`${where}: foreground ${foreground}, wanted attribute ${attribute}`);
            if (Boolean(cell.isBlink()) !== Boolean(attribute & 128))
                failures.push(`${where}: blinking ${Boolean(cell.isBlink())}, wanted attribute ${attribute}`);
        }
    }
    const [visible, row, column, block] = step.cursor;
    const hidden = core.coreService.isCursorHidden;
    if (hidden === Boolean(visible)) failures.push(`${step.name}: cursor ${hidden ? "hidden" : "shown"}`);
    if (visible) {
        if (buffer.cursorY !== row - 1 || buffer.cursorX !== column - 1)
            failures.push(`${step.name}: cursor at ${buffer.cursorY + 1},${buffer.cursorX + 1}, wanted ${row},${column}`);
        const modes = core.coreService.decPrivateModes;
        const shape = modes.cursorStyle ?? "block";
        if (shape !== (block ? "block" : "underline") || modes.cursorBlink !== true)
            failures.push(`${step.name}: cursor shape ${shape} blinking ${modes.cursorBlink}, wanted ${block ? "block" : "underline"}`);
    }
    if (failures.length > 0) break;
}

if (failures.length > 0) {
    console.log(failures.join("\n"));
    process.exit(1);
}
console.log(`ok ${frames.steps.length} steps`);
