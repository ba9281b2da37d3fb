// The peer renderer zpl-renderer-js (npm) on the carrier labels, in-process
// as its README shows it: one warm-up call, then each label's stream drawn
// (every label in it) at the given size and resolution and written as PNGs
// OUT_DIR/NAME-N.png. Prints one JSON line per label:
//   {"name": ..., "ms": time of the call and the PNG writes, "pictures": N}
// or {"name": ..., "error": message} when the renderer throws.
//
//   node zpl_renderer_js_bench.cjs MODULE_DIR LABELS_DIR OUT_DIR DPMM WIDTH_MM HEIGHT_MM
"use strict";
const fs = require("node:fs");
const path = require("node:path");

// Draws every label of the directory once, timing each.
async function main() {
  const [moduleDir, labelsDir, outDir, dpmmText, widthText, heightText] = process.argv.slice(2);
  const dpmm = Number(dpmmText), widthMm = Number(widthText), heightMm = Number(heightText);
  const { ready } = require(path.resolve(moduleDir, "node_modules", "zpl-renderer-js"));
  const { api } = await ready;
  await api.zplToBase64MultipleAsync("^XA^FO50,50^ADN,36,20^FDwarm-up^FS^XZ", widthMm, heightMm, dpmm);
  fs.mkdirSync(outDir, { recursive: true });
  const names = fs.readdirSync(labelsDir).filter((f) => f.endsWith(".zpl")).map((f) => f.slice(0, -4)).sort();
  for (const name of names) {
    const zpl = fs.readFileSync(path.join(labelsDir, name + ".zpl"), "utf8");
    const start = process.hrtime.bigint();
    try {
      const pictures = await api.zplToBase64MultipleAsync(zpl, widthMm, heightMm, dpmm);
      pictures.forEach((picture, i) =>
        fs.writeFileSync(path.join(outDir, `${name}-${i + 1}.png`), Buffer.from(picture, "base64")));
      const ms = Number(process.hrtime.bigint() - start) / 1e6;
      console.log(JSON.stringify({ name, ms, pictures: pictures.length }));
    } catch (error) {
      console.log(JSON.stringify({ name, error: String(error && error.message ? error.message : error) }));
    }
  }
}

main().catch((error) => {
  console.error(`zpl_renderer_js_bench: ${error && error.stack ? error.stack : error}`);
  process.exit(1);
});
