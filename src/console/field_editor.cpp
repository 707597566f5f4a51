#include "console/field_editor.h"

#include <string>

#include "app/viewer_state.h"
#include "console/console.h"
#include "console/keys.h"

namespace quorin {

namespace {

constexpr unsigned char kCursorBack = 29;

struct FieldEdit {
    FieldMode mode;
    std::string typedText;  // width bytes; position k (from 1) is typedText[k - 1]
    int typedCount = 0;
    bool pointUsed = false;
    bool signUsed = false;
};

// A fresh field: width dots from the cursor, nothing typed, the cursor back on the first dot.
void startField(Console& console, FieldEdit& edit) {
    edit.typedText.assign(edit.mode.width, ' ');
    edit.typedCount = 0;
    edit.pointUsed = false;
    edit.signUsed = false;
    writeText(console, std::string(edit.mode.width, '.'));
    moveCursor(console, kKeep, cursorColumn(console) - edit.mode.width);
}

std::string waitForKey(Console& console) {
    for (;;) {
        setCursor(console, true);
        std::string key = pollKey(console);
        if (!key.empty()) return key;
    }
}

void accept(Console& console, FieldEdit& edit, unsigned char c) {
    writeText(console, std::string(1, static_cast<char>(c)));
    ++edit.typedCount;
    edit.typedText[edit.typedCount - 1] = static_cast<char>(c);
}

// Takes back the last character: a dot goes over it and the cursor stands on that dot. Byte 29 and the
// dot are written as texts of their own so the fit rule never moves them to another row.
void eraseLast(Console& console, FieldEdit& edit) {
    char last = edit.typedText[edit.typedCount - 1];
    if (last == '.')
        edit.pointUsed = false;
    else if (last == '+' || last == '-')
        edit.signUsed = false;
    setCursor(console, false);
    edit.typedText[edit.typedCount - 1] = ' ';
    --edit.typedCount;
    const std::string back(1, static_cast<char>(kCursorBack));
    writeText(console, back);
    writeText(console, ".");
    writeText(console, back);
}

// Ordinary key: true when it ends the field (Enter).
bool handleOrdinaryKey(Console& console, FieldEdit& edit, unsigned char c) {
    const bool full = edit.typedCount == edit.mode.width;
    if (!full) {
        if (!edit.mode.numeric && textFieldAccepts(c)) {
            accept(console, edit, c);
            return false;
        }
        if (edit.mode.numeric && c >= '0' && c <= '9') {
            accept(console, edit, c);
            return false;
        }
        if (c == '.' && !edit.pointUsed) {
            edit.pointUsed = true;
            accept(console, edit, c);
            return false;
        }
        if ((c == '+' || c == '-') && !edit.signUsed && edit.typedCount == 0) {
            edit.signUsed = true;
            accept(console, edit, c);
            return false;
        }
    }
    if (c == 8 && edit.typedCount > 0) {
        eraseLast(console, edit);
        return false;
    }
    if (c == 27) {
        moveCursor(console, kKeep, cursorColumn(console) - edit.typedCount);
        startField(console, edit);
        return false;
    }
    return c == 13;
}

// Extended key: the code that ends the field, or nothing when the key is only an edit or ignored.
std::optional<FunctionKeyCode> handleExtendedKey(Console& console, FieldEdit& edit, int s) {
    if (s == scan::CursorLeft && edit.typedCount > 0) {
        eraseLast(console, edit);
        return std::nullopt;
    }
    if (edit.typedCount != 0) return std::nullopt;
    if (s >= scan::F1 && s <= scan::F10) return static_cast<FunctionKeyCode>(s - scan::F1 + 1);
    if (s == scan::CursorUp) return FunctionKeyCode::CursorUp;
    if (s == scan::CursorDown) return FunctionKeyCode::CursorDown;
    return std::nullopt;
}

}  // namespace

// Draws the field at the cursor, edits it until Enter (or a function or vertical cursor key on an empty
// field) and leaves fieldText, functionKey and the cursor hidden just after the field. A field that
// would not end by column 79 is an impossible position: refused before anything is drawn.
void editField(ViewerState& state, FieldMode mode) {
    Console& console = state.console;
    if (mode.width < 1 || cursorColumn(console) + mode.width - 1 > kLastFieldColumn)
        raiseFault(Fault::IllegalFunctionCall);

    FieldEdit edit{mode, {}, 0, false, false};
    startField(console, edit);
    FunctionKeyCode ended = FunctionKeyCode::Enter;
    for (;;) {
        std::string key = waitForKey(console);
        if (key.size() == 2) {
            std::optional<FunctionKeyCode> code =
                handleExtendedKey(console, edit, static_cast<unsigned char>(key[1]));
            if (code) {
                ended = *code;
                break;
            }
        } else if (key.size() == 1) {
            if (handleOrdinaryKey(console, edit, static_cast<unsigned char>(key[0]))) break;
        }
    }

    writeText(console, std::string(mode.width - edit.typedCount, ' '));
    state.fieldText = edit.typedText.substr(0, edit.typedCount);
    state.functionKey = ended;
    setCursor(console, false);
}

}  // namespace quorin
