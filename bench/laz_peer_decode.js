// Decodes a LAZ file with the laz-perf npm package (the peer) and writes its raw point
// records to a file, so that a test-data script can compare them with our decoder's and
// with the LAS twin of the same data. Usage: node laz_peer_decode.js LAZPERF_DIR in.laz out.bin
// Prints the point count, record length, format and the decode time in milliseconds.
const fs = require('fs');
const path = require('path');
const [dir, input, output] = process.argv.slice(2);
const { createLazPerf } = require(path.join(dir, 'lib', 'node', 'index.js'));
(async () => {
  const lp = await createLazPerf();
  const data = fs.readFileSync(input);
  const t0 = process.hrtime.bigint();
  const filePtr = lp._malloc(data.length);
  lp.HEAPU8.set(data, filePtr);
  const laszip = new lp.LASZip();
  laszip.open(filePtr, data.length);
  const count = laszip.getCount();
  const len = laszip.getPointLength();
  const fmt = laszip.getPointFormat();
  const pointPtr = lp._malloc(len);
  const fd = output ? fs.openSync(output, 'w') : null;
  const block = Buffer.alloc(len * 65536);
  let filled = 0;
  for (let i = 0; i < count; ++i) {
    laszip.getPoint(pointPtr);
    if (fd !== null) {
      block.set(lp.HEAPU8.subarray(pointPtr, pointPtr + len), filled * len);
      if (++filled === 65536) { fs.writeSync(fd, block, 0, filled * len); filled = 0; }
    }
  }
  if (fd !== null) { fs.writeSync(fd, block, 0, filled * len); fs.closeSync(fd); }
  const ms = Number(process.hrtime.bigint() - t0) / 1e6;
  laszip.delete();
  lp._free(pointPtr);
  lp._free(filePtr);
  console.log(JSON.stringify({ count, record_length: len, format: fmt, ms }));
})().catch((e) => { console.error(String(e)); process.exit(1); });
