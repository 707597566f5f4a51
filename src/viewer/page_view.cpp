#include "viewer/page_view.h"

#include <algorithm>
#include <cstdint>
#include <string>
#include <string_view>

#include "app/viewer_state.h"
#include "console/console.h"
#include "console/keys.h"
#include "console/rounding.h"

namespace quorin {

namespace {

constexpr int kSeparatorRow = 23;
constexpr std::uint8_t kSeparatorCode = 247;
constexpr int kPageLabelColumn = 71;

constexpr int kReverseForeground = 0;
constexpr int kReverseBackground = 7;

// Writes the text one byte at a time so the console's fit rule never moves it whole to the next row:
// a page number too wide for row 1 spills its last characters onto row 2.
void writeBytesInPlace(Console& console, const std::string& text) {
    for (char byte : text) writeText(console, std::string(1, byte));
}

// A plain slot (no byte that acts on the screen) only fills its own row, columns 1 to 80, and leaves
// the cursor at column 1 of the next row; of the plain slots drawn on one row only the last shows.
// So they are held, one per row, and drawn only when something could see the screen: a slot that
// acts on it, a row above the screen (the fault), the end of the text. Then a chain that goes round
// many times costs one drawing per row, and a record read before in this walk need not be read
// again unless one of its rows is still held at the end.
struct HeldRow {
    std::int16_t record = 0;  // 0: nothing held on this row
    int slot = 0;
    bool textKept = false;  // the text is in `text`; otherwise it is read again from `record`
    std::array<char, kTextWidth> text{};
};

struct TextDrawing {
    std::array<HeldRow, kLiveCounters> held{};  // by text row, from row -1
    bool anyHeld = false;
    int cursorRow = 1;  // where the last slot drawn (or held) left the cursor
    int cursorColumn = 1;
    std::int16_t bufferRecord = 0;  // the record the buffer holds
};

HeldRow& heldRow(TextDrawing& drawing, std::int16_t textRow) {
    return drawing.held[static_cast<std::size_t>(textRow - kLowestLiveCounter)];
}

void drawHeldRows(ViewerState& state, TextDrawing& drawing) {
    if (!drawing.anyHeld) return;
    const std::int16_t current = state.currentRecord;
    const std::int16_t next = state.nextRecord;
    for (int textRow = kLowestLiveCounter; textRow <= kTextRows; ++textRow) {
        HeldRow& row = heldRow(drawing, static_cast<std::int16_t>(textRow));
        if (row.record == 0) continue;
        moveCursor(state.console, textRow + 2, 1);
        if (row.textKept) {
            writeText(state.console, std::string_view(row.text.data(), row.text.size()));
        } else {
            state.currentRecord = row.record;
            readRecord(state);
            drawing.bufferRecord = row.record;
            writeText(state.console, textSlot(state.subjectFile.buffer, row.slot).text);
        }
        row = HeldRow{};
    }
    drawing.anyHeld = false;
    state.currentRecord = current;
    state.nextRecord = next;
    moveCursor(state.console, drawing.cursorRow, drawing.cursorColumn);
}

void holdRow(TextDrawing& drawing, const PlacedSlot& placed, std::int16_t record, const std::string_view* text) {
    HeldRow& row = heldRow(drawing, placed.textRow);
    row.record = record;
    row.slot = placed.slot;
    row.textKept = text != nullptr;
    if (text) std::copy(text->begin(), text->end(), row.text.begin());
    drawing.anyHeld = true;
    drawing.cursorRow = placed.textRow + 3;
    drawing.cursorColumn = 1;
}

// Draws (or holds) one placed slot of `record`. `text` is null when the record was walked from what
// was learnt of it, which is only ever a plain one. A row above the screen faults in moveCursor, once
// what was drawn before it is on the screen.
void drawSlot(ViewerState& state, TextDrawing& drawing, const PlacedSlot& placed, std::int16_t record,
              const std::string_view* text, bool plain) {
    const bool aboveScreen = placed.textRow < kLowestLiveCounter;
    if (!aboveScreen && plain) {
        holdRow(drawing, placed, record, text);
        return;
    }
    drawHeldRows(state, drawing);
    if (drawing.bufferRecord != record) {  // not read yet, or drawing the held rows read others
        state.currentRecord = record;
        readRecord(state);
        drawing.bufferRecord = record;
    }
    moveCursor(state.console, placed.textRow + 2, 1);
    writeText(state.console, textSlot(state.subjectFile.buffer, placed.slot).text);
    drawing.cursorRow = cursorRow(state.console);
    drawing.cursorColumn = cursorColumn(state.console);
}

// Remembers the record just read, for this walk or in the book; gives which of its slots are plain.
std::uint8_t learnRecord(PageTextMemory& memory, std::int16_t record, const SubjectRecord& buffer,
                         const SlotSkips& skips, std::int16_t link) {
    const RecordFacts facts{memory.walk.memory.walk, skips, link, plainSlotsOf(buffer)};
    if (memory.book) {
        learnFacts(memory.book->chains, record, facts);
    } else {
        tableEntry(memory.known, static_cast<std::size_t>(record)) = facts;
    }
    return facts.plainSlots;
}

const RecordFacts* knownPlainRecord(const PageTextMemory& memory, std::int16_t record) {
    const RecordFacts* known = nullptr;
    if (memory.book) {
        known = bookFacts(memory.book->chains, record);
    } else {
        known = foundEntry(memory.known, static_cast<std::size_t>(record));
        if (known && known->walk != memory.walk.memory.walk) known = nullptr;
    }
    return known && known->plainSlots == kAllSlotsPlain ? known : nullptr;
}

// A block of plain rows taken whole: each row holds the last slot the block places there, as its
// steps would have left it, and the cursor is where its last slot left it.
void holdBlockRows(TextDrawing& drawing, const ChainBlock& block) {
    for (int textRow = kLowestLiveCounter; textRow <= kTextRows; ++textRow) {
        const std::int32_t packed = block.rowSlots[static_cast<std::size_t>(textRow - kLowestLiveCounter)];
        if (packed != 0)
            holdRow(drawing, {packedSlotNumber(packed), static_cast<std::int16_t>(textRow)}, packedRecord(packed),
                    nullptr);
    }
    drawing.cursorRow = block.lastTextRow + 3;
    drawing.cursorColumn = 1;
}

// A cell that names the cell `index` of the screen before: its attribute has the top bit (blinking)
// set, which text drawn in a steady colour never has.
constexpr std::uint8_t kNamesACell = 0x80;
Cell namingCell(int index) {
    return {static_cast<std::uint8_t>(index & 0xFF), static_cast<std::uint8_t>(kNamesACell | index >> 8)};
}
int namedCell(Cell cell) { return (cell.attribute & ~kNamesACell) << 8 | cell.code; }

// The paint of block `index`, made the first time it is asked for: the block's slots drawn, in order,
// on a console whose every cell names itself. Its records are read again for their text.
const BlockPaint& blockPaint(ViewerState& state, TextDrawing& drawing, PageTextBook& book, int index) {
    if (book.paints.size() <= static_cast<std::size_t>(index)) book.paints.resize(static_cast<std::size_t>(index) + 1);
    BlockPaint& paint = book.paints[static_cast<std::size_t>(index)];
    const ChainBlock& block = book.chains.blocks[static_cast<std::size_t>(index)];
    if (!paint.cells.empty() && paint.firstRecord == block.firstRecord && paint.firstCounter == block.firstCounter &&
        paint.states == block.states)
        return paint;
    Console scratch;
    scratch.attribute = state.console.attribute;
    scratch.toneMilliseconds = 0;
    for (int cell = 0; cell < kRows * kColumns; ++cell) scratch.screen.cells[static_cast<std::size_t>(cell)] = namingCell(cell);
    const std::int16_t current = state.currentRecord;
    const std::int16_t next = state.nextRecord;
    std::int16_t record = block.firstRecord;
    std::int16_t counter = block.firstCounter;
    for (int i = 0; i < block.states; ++i) {
        const std::int16_t at = record;
        const WalkedRecord walked = stepKnownState(book.chains, record, counter);
        if (drawing.bufferRecord != at) {
            state.currentRecord = at;
            readRecord(state);
            drawing.bufferRecord = at;
        }
        for (int p = 0; p < walked.placedCount; ++p) {
            const PlacedSlot& placed = walked.placed[static_cast<std::size_t>(p)];
            moveCursor(scratch, placed.textRow + 2, 1);
            writeText(scratch, textSlot(state.subjectFile.buffer, placed.slot).text);
        }
    }
    state.currentRecord = current;
    state.nextRecord = next;
    paint = BlockPaint{block.firstRecord, block.firstCounter, block.states, {}, {}, false,
                       static_cast<std::uint8_t>(attributeByte(scratch.attribute)), scratch.screen.cursorRow,
                       scratch.screen.cursorColumn, scratch.beepCount};
    paint.cells.assign(scratch.screen.cells.begin(), scratch.screen.cells.end());
    for (int cell = 0; cell < kRows * kColumns; ++cell) {
        const Cell& after = paint.cells[static_cast<std::size_t>(cell)];
        if (after == namingCell(cell)) continue;
        paint.changed.push_back(static_cast<std::uint16_t>(cell));
        if (after.attribute & kNamesACell) paint.moves = true;
    }
    return paint;
}

// Draws block `index`, whose slots act on the screen, from its paint; false (nothing drawn) where
// drawing it could do more than the paint says: a bell with a terminal, a tone or a break waiting,
// or text in a blinking colour, which the paint could not tell from a cell it names.
bool drawBlockPaint(ViewerState& state, TextDrawing& drawing, PageTextBook& book, int index) {
    Console& console = state.console;
    if (attributeByte(console.attribute) & kNamesACell) return false;
    const BlockPaint& paint = blockPaint(state, drawing, book, index);
    const bool breakWaiting = console.breakPending || (!console.keys.empty() && console.keys.front() == kBreak);
    if (paint.beeps > 0 && (console.terminal.open || console.toneMilliseconds != 0 || breakWaiting)) return false;
    if (paint.attribute != attributeByte(console.attribute)) return false;
    drawHeldRows(state, drawing);
    Screen& screen = console.screen;
    const Screen before = paint.moves ? screen : Screen{};
    for (std::uint16_t cell : paint.changed) {
        const Cell& after = paint.cells[cell];
        screen.cells[cell] = after.attribute & kNamesACell ? before.cells[static_cast<std::size_t>(namedCell(after))] : after;
    }
    screen.cursorRow = drawing.cursorRow = paint.cursorRow;
    screen.cursorColumn = drawing.cursorColumn = paint.cursorColumn;
    console.beepCount += paint.beeps;
    return true;
}

// The text rows from the page's chain of records, starting with the record already in the buffer.
// Each record of the chain is read with readRecord the first time the walk comes to it; a plain one
// that comes round again is walked from what was learnt of it. With a book, the runs of states that
// earlier walks went through are taken whole.
void drawTextRows(ViewerState& state) {
    PageTextMemory& memory = state.pageText;
    PageTextBook* book = memory.book.get();
    if (book)
        startBookWalk(book->chains, memory.walk);
    else
        startWalk(memory.walk);
    if (memory.walk.memory.walk == 1) memory.known = {};  // the stamps started again: forget older walks
    TextDrawing drawing;
    std::int16_t record = state.currentRecord;
    drawing.bufferRecord = record;
    const RecordFacts* known = nullptr;  // null: the record is in the buffer
    for (;;) {
        SlotSkips skips;
        std::int16_t link;
        std::uint8_t plainSlots = kAllSlotsPlain;
        if (known) {
            skips = known->skips;
            link = record > 9 ? known->link : record;  // records 1 to 9 keep the link that led there
            state.currentRecord = record;
            state.nextRecord = link;
        } else {
            skips = slotSkips(state.subjectFile.buffer);
            link = state.nextRecord;
            plainSlots = learnRecord(memory, record, state.subjectFile.buffer, skips, link);
        }
        WalkedRecord walked = book ? walkBookRecord(book->chains, memory.walk, record, skips, link, plainSlots)
                                   : walkRecord(memory.walk, skips, link);
        for (int i = 0; i < walked.placedCount; ++i) {
            const PlacedSlot& placed = walked.placed[static_cast<std::size_t>(i)];
            const std::string_view text = textSlot(state.subjectFile.buffer, placed.slot).text;
            drawSlot(state, drawing, placed, record, known ? nullptr : &text,
                     (plainSlots >> (placed.slot - 1) & 1u) != 0);
        }
        // Blocks an earlier walk laid down are drawn whole: plain ones by holding their rows, others
        // from their paint.
        while (book && walked.end == WalkEnd::Continues) {
            const int block = blockToTake(book->chains, memory.walk, walked.next);
            if (block < 0) break;
            const ChainBlock& taken = book->chains.blocks[static_cast<std::size_t>(block)];
            if (taken.actingSlots == 0)
                holdBlockRows(drawing, taken);
            else if (!drawBlockPaint(state, drawing, *book, block))
                break;
            state.currentRecord = taken.lastRecord;
            state.nextRecord = taken.lastLink;
            walked = takeBlock(book->chains, memory.walk, block);
        }
        if (walked.end != WalkEnd::Continues) break;
        record = walked.next;
        known = knownPlainRecord(memory, record);
        if (!known) {
            state.currentRecord = record;
            readRecord(state);
            drawing.bufferRecord = record;
        }
    }
    drawHeldRows(state, drawing);
    // Leave the buffer and the record numbers at the last record of the chain, as reading it did.
    if (drawing.bufferRecord != state.currentRecord) {
        const std::int16_t next = state.nextRecord;
        readRecord(state);
        state.nextRecord = next;
    }
}

}  // namespace

std::string formatPageNumber(std::int16_t number) {
    std::string digits = std::to_string(number);
    if (digits.size() <= 4) return std::string(4 - digits.size(), ' ') + digits;
    return "%" + digits;
}

void loadPageMenu(ViewerState& state) {
    const SubjectRecord& record = state.subjectFile.buffer;
    for (int choice = 1; choice <= kChoiceCount; ++choice)
        state.choices[choice - 1] = choiceEntry(record, choice);
    state.responseRow = responseRow(record);
    state.responseColumn = responseColumn(record);
    state.defaultPage = defaultPage(record);
    state.previousMenuPage = previousMenuPage(record);
}

void drawPageFrame(ViewerState& state) {
    Console& console = state.console;
    clearScreen(console);

    setColour(console, kReverseForeground, kReverseBackground);
    writeText(console, " ");
    writeText(console, state.subjectName);
    const int length = static_cast<int>(state.subjectTitle.size());
    tabTo(console, roundHalfAwayFromZero(40.0 - length / 2.0));
    writeText(console, state.subjectTitle);
    tabTo(console, kPageLabelColumn);
    writeText(console, "Page:");
    writeBytesInPlace(console, formatPageNumber(state.currentPage) + " ");
    setColour(console, 7, 0);

    moveCursor(console, kSeparatorRow, 1);
    writeText(console, std::string(kColumns, static_cast<char>(kSeparatorCode)));
}

void drawLegend(ViewerState& state) {
    moveCursor(state.console, 24, 1);
    writeText(state.console, "[F1]-Prev page  [F2]-Prev menu ");
    moveCursor(state.console, 25, 1);
    writeText(state.console, "[F3]-Main menu  [F4]-Goto page               [F10]-Quit");
}

// Makes the page in currentPage/currentRecord the one shown: pushes it on the history, takes its menu
// and redraws the whole screen. Leaves currentRecord and nextRecord at the last record read.
void showPage(ViewerState& state) {
    HistoryRing& history = state.history;
    history.position = static_cast<std::int16_t>(history.position >= kHistorySlots ? 1 : history.position + 1);
    history.slots[history.position - 1] = state.currentPage;

    readRecord(state);
    loadPageMenu(state);
    drawPageFrame(state);
    drawTextRows(state);
    drawLegend(state);
}

}  // namespace quorin
