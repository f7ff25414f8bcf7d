'use strict';
// The page scripts as the shell renders them, written into the build tree by
// the build's page-script writer (./dev test points TILLORA_PAGE_SCRIPTS at
// them), so that the tests run exactly the text a page gets.
const fs = require('node:fs');
const path = require('node:path');

const renderedFolder = process.env.TILLORA_PAGE_SCRIPTS
  || path.join(__dirname, '..', '..', 'build', 'test', 'page_scripts');

function readRendered(...parts) {
  const file = path.join(renderedFolder, ...parts);
  try {
    return fs.readFileSync(file, 'utf8');
  } catch (error) {
    throw new Error(`${file}: ${error.message}; build first (cmake --build --preset test) or set TILLORA_PAGE_SCRIPTS`);
  }
}

// The fixed invoke key the scripts were rendered with, the systems they were
// rendered for, the names the shell shares with them and the pieces, in order.
const rendering = JSON.parse(readRendered('rendering.json'));
const { names } = rendering;

function readPiece(osName, name) {
  if (!rendering.pieces.some((piece) => piece.name === name)) throw new Error(`no page-script piece ${name}`);
  return readRendered(osName, 'pieces', `${name}.js`);
}

// The page scripts exactly as the shell hands them to the web engine.
function readPageScripts(osName) {
  return Array.from({ length: rendering.page_script_count }, (_, i) => readRendered(osName, 'page', `${i}.js`));
}

module.exports = { names, rendering, readRendered, readPiece, readPageScripts };
