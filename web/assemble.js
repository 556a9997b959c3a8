// Writes the page twice: site/index.html as it is (its style sheet and
// scripts beside it) and one self-contained file with the style sheet, the
// machine's loader (the WebAssembly inside it) and the page's script inline.
// Usage: node assemble.js index.html SITE_DIR SINGLE_CORE_JS OUT_SITE_HTML OUT_SINGLE_HTML
'use strict';
const fs = require('fs');
const path = require('path');
const [template, site, singleCore, outSite, outSingle] = process.argv.slice(2);
const html = fs.readFileSync(template, 'utf8');
fs.writeFileSync(outSite, html);
// Inline text may not end its element early.
const inline = (text, tag) => text.replace(new RegExp('</' + tag, 'gi'), '<\\/' + tag);
const parts = {
  '<link rel="stylesheet" href="kavor.css">':
    '<style>\n' + inline(fs.readFileSync(path.join(site, 'kavor.css'), 'utf8'), 'style') + '</style>',
  '<script src="kavor-core.js"></script>':
    '<script>\n' + inline(fs.readFileSync(singleCore, 'utf8'), 'script') + '\n</script>',
  '<script src="kavor.js"></script>':
    '<script>\n' + inline(fs.readFileSync(path.join(site, 'kavor.js'), 'utf8'), 'script') + '\n</script>',
};
let single = html;
for (const [tag, text] of Object.entries(parts)) {
  if (!single.includes(tag)) throw new Error('the page has no ' + tag);
  single = single.split(tag).join(text);
}
fs.writeFileSync(outSingle, single);
