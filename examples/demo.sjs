# The demo subject: what a newcomer sees first when running `make run`.
# Built into AUTO.SJT by the build (examples/CMakeLists.txt); the viewer opens AUTO at start.
# Every row below is one screen row, exactly as it will look. The format is in docs/subject-format.md.

title ☺  Welcome to Quorin  ☺

# ---- Page 1, the main menu: shown first, and again whenever F3 is pressed ---------------------------
page 1
default 2
choice 1 -> 2
choice 2 -> 3
choice 3 -> 4
choice 4 -> 5
choice 5 -> 6
choice 6 -> 7
|
|        ╔════════════════════════════════════════════════════════════╗
|        ║                                                            ║
|        ║     Q U O R I N   ─   a page viewer for text subjects      ║
|        ║                                                            ║
|        ╚════════════════════════════════════════════════════════════╝
|
|   A subject is a set of numbered pages. Each page offers choices: type the
|   key of a choice, then press Enter, and that page is shown.
|
|              ┌────────────────────────────────────────────────┐
|              │  1  ►  How pages work: choices and defaults    │
|              │  2  ►  The keys F1, F2, F3, F4 and F10         │
|              │  3  ►  Code page 437 art                       │
|              │  4  ►  A page with its own answer box          │
|              │  5  ►  A small sub-menu (try F2 on its pages)  │
|              │  6  ►  Making your own subjects with sjt       │
|              └────────────────────────────────────────────────┘
|
|   Press Enter alone for a guided tour, one page after another. F10 quits.

# ---- Page 2 ---------------------------------------------------------------------------------------
page 2
default 3
choice m -> 1
|
|   HOW PAGES WORK
|   ══════════════
|
|   Every page has up to twenty rows of text, like these, and a small menu:
|
|     ► up to twenty choices, each a single key leading to another page;
|     ► a default page, taken when you press Enter without typing anything;
|     ► a previous-menu page, which F2 goes to.
|
|   The answer is typed at the bottom right, after ══►. Letter case counts:
|   on this page m goes back to the main menu, but M does not.
|
|   Try typing x and Enter: there is no such choice, so you hear a beep and
|   a blinking notice appears on the bottom row. Press Esc to go on.
|
|   While typing, Backspace rubs out the character and Esc starts over.
|
|   Enter alone: on to the function keys.

# ---- Page 3 ---------------------------------------------------------------------------------------
page 3
default 4
|
|   THE FUNCTION KEYS work on every page (their names are on the last two rows):
|
|    ┌────┐
|    │ F1 │  Previous page: steps back through the pages you have seen,
|    └────┘  newest first, up to fifty of them.
|    ┌────┐
|    │ F2 │  Previous menu: the menu this page belongs to (page 1 if none).
|    └────┘
|    ┌────┐
|    │ F3 │  Main menu: page 1, from wherever you are.
|    └────┘
|    ┌────┐
|    │ F4 │  Go to a page by its number: type it after PAGE:, then Enter.
|    └────┘  This is page 3; try F4, then 4 and Enter.
|    ┌─────┐
|    │ F10 │ Quit Quorin.
|    └─────┘
|
|   Enter alone: on to the art.

# ---- Page 4 ---------------------------------------------------------------------------------------
page 4
default 5
|
|   CODE PAGE 437 ART: the PC's own characters, drawn straight from the page.
|
|   ┌─────────┬─────────┐   ╔═════════╦═════════╗   ░░░░░ ▒▒▒▒▒ ▓▓▓▓▓ █████
|   │ single  │  lines  │   ║ double  ║  lines  ║   ░░░░░ ▒▒▒▒▒ ▓▓▓▓▓ █████
|   ├─────────┼─────────┤   ╠═════════╬═════════╣   ░░░░░ ▒▒▒▒▒ ▓▓▓▓▓ █████
|   │  ☺  ☻   │  ♥  ♦   │   ║  ♣  ♠   ║  ► ◄    ║
|   └─────────┴─────────┘   ╚═════════╩═════════╝   ▀▀▀▀▀ ▄▄▄▄▄ ▌▌▌▌▌ ▐▐▐▐▐
|
|                 ▄▄▄▄▄▄▄                              ☼
|              ▄███████████▄          ♫           ▲
|             ███  ☺     ████                   ▲▲▲        ▲
|             ████████████████▄▄          ▲    ▲▲▲▲▲      ▲▲▲
|              ▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀           ▲▲▲  ▲▲▲▲▲▲▲    ▲▲▲▲▲
|         ░░░░░░░░░░░░░░░░░░░░░░░░░░░░▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▓▓▓▓▓▓▓▓▓▓▓▓▓▓
|
|   Also: ≈ ± ≥ ≤ ÷ √ ∞ π Σ Ω µ ° ½ ¼ « » ¿ ¡ ñ ü é Ç £ ¥ ƒ ← → ↑ ↓ ↕ ♂ § ¶ ▬
|
|   Enter alone: on to a page with its own answer box.

# ---- Page 5: the answer is typed in the box, not at the bottom right --------------------------------
page 5
default 6
choice y -> 6
choice n -> 1
response 12 50
|
|   A PAGE WITH ITS OWN ANSWER BOX
|
|   A page may say where its answer is typed. On this one the cursor waits
|   inside the box below instead of at the bottom right of the screen.
|
|
|                    ╔════════════════════════════════╗
|                    ║                                ║
|                    ║   Go on to the sub-menu? ►     ║
|                    ║                                ║
|                    ║   y = yes, n = main menu       ║
|                    ╚════════════════════════════════╝
|
|   The function keys work here as everywhere: F1 goes back to the art.
|
|   Enter alone: yes.

# ---- Page 6: a sub-menu; its pages name it as their previous menu -----------------------------------
page 6
default 7
choice a -> 61
choice b -> 62
|
|   A SMALL SUB-MENU
|
|   Page numbers are labels chosen by the author: the two pages of this
|   sub-menu are pages 61 and 62.
|
|         ┌─────────────────────────────────┐
|         │  a  ►  A heart and a sun        │
|         │  b  ►  A note about page 62     │
|         └─────────────────────────────────┘
|
|   Each of them names this page as its previous menu, so F2 on either one
|   comes back here, while F3 goes to the main menu.
|
|   Enter alone: on to making your own subjects.

page 61
previous 6
default 6
|
|              ▄▄▄   ▄▄▄
|             █████ █████             \ │ /
|             ███████████           ── ☼ ──
|              █████████              / │ \
|                █████
|                  █
|
|   This is page 61. F2 (previous menu) goes back to the sub-menu, page 6;
|   F1 (previous page) too, since that is the page you came from.
|   Enter alone also goes back to page 6.

page 62
previous 6
|
|   This is page 62. It has no default page and no choices: Enter alone, or
|   anything you type, gets the notice INVALID RESPONSE (press Esc).
|
|   Its way out is F2, the previous menu: page 6. Or F3 for page 1.

# ---- Page 7 ---------------------------------------------------------------------------------------
page 7
default 1
|
|   MAKING YOUR OWN SUBJECTS
|
|   A subject is written as plain UTF-8 text and compiled with sjt:
|
|     title My first subject
|     page 1
|     choice 1 -> 2
|     |Welcome! Type 1 and Enter.
|     page 2
|     |Hello from page 2. F3 goes back.
|
|   Each text row starts with a bar and is shown just as written, box lines
|   and all. Then:  build/sjt build mine.sjs -o AUTO.SJT
|
|   sjt dump turns a subject file back into text, sjt check looks for pages
|   that lead nowhere. This demo is examples/demo.sjs.
|   More in README.md.
|
|   Enter alone: back to the main menu.
