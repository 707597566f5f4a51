// Loads a TextMate grammar with vscode-textmate and vscode-oniguruma (the engine VS Code colours with)
// and prints the scopes it gives at positions of a source file.
//   node grammar_scopes.mjs GRAMMAR.json SOURCE POSITIONS
// POSITIONS: one "LINE BYTE" a line, both from 1 (BYTE counts UTF-8 bytes, as Vim's columns do).
// Prints "LINE BYTE scope scope ..." for each, outermost scope first. Exits 2 when it cannot run.
import { readFileSync } from 'node:fs';
import { createRequire } from 'node:module';
import textmate from 'vscode-textmate';
import oniguruma from 'vscode-oniguruma';

const [grammarPath, sourcePath, positionsPath] = process.argv.slice(2);
if (!positionsPath) {
  console.error('usage: node grammar_scopes.mjs GRAMMAR.json SOURCE POSITIONS');
  process.exit(2);
}
const require = createRequire(import.meta.url);
await oniguruma.loadWASM(readFileSync(require.resolve('vscode-oniguruma/release/onig.wasm')).buffer);
const registry = new textmate.Registry({
  onigLib: Promise.resolve({
    createOnigScanner: (patterns) => new oniguruma.OnigScanner(patterns),
    createOnigString: (text) => new oniguruma.OnigString(text),
  }),
  loadGrammar: async () => textmate.parseRawGrammar(readFileSync(grammarPath, 'utf8'), grammarPath),
});
const grammar = await registry.loadGrammar('source.sjs');
if (!grammar) {
  console.error(`grammar_scopes: ${grammarPath} holds no grammar for source.sjs`);
  process.exit(2);
}

const lines = readFileSync(sourcePath, 'utf8').split('\n');
const tokensOfLine = [];
let state = textmate.INITIAL;
for (const line of lines) {
  const result = grammar.tokenizeLine(line, state);
  tokensOfLine.push(result.tokens);
  state = result.ruleStack;
}

const out = [];
for (const entry of readFileSync(positionsPath, 'utf8').split('\n')) {
  if (!entry.trim()) continue;
  const [lineNumber, byte] = entry.split(' ').map(Number);
  const line = lines[lineNumber - 1] ?? '';
  // The byte offset as an index into the JavaScript string (UTF-16), where the tokens are counted.
  const index = Buffer.from(line, 'utf8').subarray(0, byte - 1).toString('utf8').length;
  const token = tokensOfLine[lineNumber - 1]?.find((t) => t.startIndex <= index && index < t.endIndex);
  out.push(`${lineNumber} ${byte} ${token ? token.scopes.join(' ') : ''}`);
}
console.log(out.join('\n'));
