// A small static file server for the built page (web/serve, and the browser tests): the
// folder's files with their content types, nothing else. Files are sent gzip-compressed to
// browsers that accept it, as a phone on a slow link would want.
//
// Every answer is "no-cache" with an ETag of the file's contents: the browser asks again each
// time and gets a short 304 while the file is unchanged, so the service worker (sw.js) and the
// page always see the build that is served now; the service worker's own cache is what keeps
// the game for offline play.
//
//   node web/server.mjs DIR [--host ADDR] [--port N]
import {createServer} from "node:http";
import {readFile} from "node:fs/promises";
import {extname, join, normalize, sep} from "node:path";
import {gzipSync} from "node:zlib";
import {createHash} from "node:crypto";
import {fileURLToPath} from "node:url";
import {networkInterfaces} from "node:os";

const types = {
  ".html": "text/html; charset=utf-8",
  ".js": "text/javascript; charset=utf-8",
  ".wasm": "application/wasm",
  ".json": "application/json",
  ".webmanifest": "application/manifest+json",
  ".png": "image/png",
  ".ico": "image/x-icon",
};

// Starts serving `dir`; resolves to the server once it listens (port 0: any free port).
export function serve(dir, {host = "127.0.0.1", port = 0} = {}) {
  const root = normalize(dir + sep);
  const server = createServer(async (req, res) => {
    try {
      const path = decodeURIComponent(new URL(req.url, "http://page").pathname);
      const file = normalize(join(root, path.endsWith("/") ? path + "index.html" : path));
      if (!file.startsWith(root) || !(extname(file) in types)) throw Object.assign(new Error("not served"), {code: "ENOENT"});
      let body = await readFile(file);
      const gzip = /\bgzip\b/.test(req.headers["accept-encoding"] || "");
      const tag = `"${createHash("sha256").update(body).digest("hex").slice(0, 32)}${gzip ? "-gz" : ""}"`;
      const headers = {
        "Content-Type": types[extname(file)],
        "Cache-Control": "no-cache",
        "ETag": tag,
        "Vary": "Accept-Encoding",
        "X-Content-Type-Options": "nosniff",
      };
      if ((req.headers["if-none-match"] || "").split(/\s*,\s*/).includes(tag)) {
        res.writeHead(304, headers);
        res.end();
        return;
      }
      if (gzip) {
        body = gzipSync(body, {level: 9});
        headers["Content-Encoding"] = "gzip";
      }
      res.writeHead(200, headers);
      res.end(req.method === "HEAD" ? undefined : body);
    } catch (e) {
      res.writeHead(e.code === "ENOENT" || e.code === "EISDIR" ? 404 : 500, {"Content-Type": "text/plain"});
      res.end(e.code === "ENOENT" || e.code === "EISDIR" ? "not found\n" : "error\n");
    }
  });
  return new Promise((resolve, reject) => {
    server.once("error", reject);
    server.listen(port, host, () => resolve(server));
  });
}

if (process.argv[1] === fileURLToPath(import.meta.url)) {
  const args = process.argv.slice(2);
  const option = (name, fallback) => {
    const i = args.indexOf(name);
    return i >= 0 && i + 1 < args.length ? args[i + 1] : fallback;
  };
  const dir = args[0];
  const host = option("--host", "127.0.0.1");
  const port = Number(option("--port", "8080"));
  if (!dir || !Number.isInteger(port) || port < 0 || port > 65535) {
    console.error("usage: node web/server.mjs DIR [--host ADDR] [--port N]");
    process.exit(2);
  }
  serve(dir, {host, port}).then(
    (server) => {
      const p = server.address().port;
      console.log(`serving ${dir} on http://${host}:${p}/`);
      // Listening on every address: the ones a phone in the same network can open.
      if (host === "0.0.0.0" || host === "::") {
        for (const list of Object.values(networkInterfaces())) {
          for (const a of list || []) {
            if (!a.internal && a.family === "IPv4") console.log(`  on a phone in the same network: http://${a.address}:${p}/`);
          }
        }
      }
    },
    (e) => {
      console.error(`cannot serve on ${host}:${port}: ${e.message}`);
      process.exit(1);
    });
}
