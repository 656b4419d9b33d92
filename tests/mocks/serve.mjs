// The service mocks as a real HTTP server, for the program's test build and the bench build,
// whose page reaches every outside service at <origin>/<service host>/… (PELVAN_SERVICE_ORIGIN).
// Usage: node tests/mocks/serve.mjs <port>   (the test build's mocks), or serveMocks() below.
// The mocks are written against Playwright's routing; this file gives them the same surface.
import { createServer } from 'node:http';
import { pathToFileURL } from 'node:url';
import { services } from './services.mjs';
import { elevenlabsMock } from './elevenlabs.mjs';

// Playwright's URL globs: "**" any text, "*" any text without "/", everything else literal.
function matcher(pattern) {
  if (pattern instanceof RegExp) return (url) => pattern.test(url);
  if (typeof pattern === 'function') return (url) => pattern(new URL(url));
  const re = pattern
    .split(/(\*\*|\*)/)
    .map((part) => (part === '**' ? '.*' : part === '*' ? '[^/]*' : part.replace(/[.+?^${}()|[\]\\]/g, '\\$&')))
    .join('');
  return (url) => new RegExp(`^${re}$`).test(url);
}

class Route {
  constructor(url, req, body, res) {
    this.url = url;
    this.req = req;
    this.body = body;
    this.res = res;
    this.next = null;
  }
  request() {
    const { url, req, body } = this;
    return {
      url: () => url,
      method: () => req.method,
      headers: () => ({ ...req.headers }),
      postData: () => (body.length ? body.toString('utf8') : null),
      postDataBuffer: () => (body.length ? body : null),
      postDataJSON: () => (body.length ? JSON.parse(body.toString('utf8')) : null),
    };
  }
  async fulfill({ status = 200, headers = {}, body = '', json, contentType } = {}) {
    const h = { ...headers };
    if (contentType) h['content-type'] = contentType;
    if (json !== undefined) {
      body = JSON.stringify(json);
      h['content-type'] ??= 'application/json';
    }
    this.res.writeHead(status, h).end(body);
  }
  async abort() {
    this.res.socket?.destroy();
  }
  async fallback() {
    return this.next();
  }
  continue() {
    return this.next();
  }
}

function preflight(req, res) {
  res.writeHead(204, {
    'access-control-allow-origin': '*',
    'access-control-allow-methods': req.headers['access-control-request-method'] ?? 'GET',
    'access-control-allow-headers': req.headers['access-control-request-headers'] ?? '',
    'access-control-max-age': '600',
  });
  res.end();
}

// Serves `mocks` (each with install(context), as for a Playwright context; a later one's routes
// come first) on `port` of 127.0.0.1. Resolves once it listens.
export async function serveMocks(port, mocks) {
  const routes = [];
  const context = {
    async route(pattern, handler) {
      routes.unshift({ match: matcher(pattern), handler });
    },
  };
  for (const mock of mocks) await mock.install(context);
  const server = createServer((req, res) => answer(routes, req, res));
  await new Promise((ok, no) => {
    server.once('error', no);
    server.listen(port, '127.0.0.1', ok);
  });
  return { server, close: () => new Promise((ok) => server.close(ok)) };
}

async function answer(routes, req, res) {
  if (req.method === 'OPTIONS') return preflight(req, res);
  // /api.elevenlabs.io/v1/user?x → https://api.elevenlabs.io/v1/user?x
  const url = 'https:/' + req.url;
  const chunks = [];
  for await (const c of req) chunks.push(c);
  const body = Buffer.concat(chunks);
  const candidates = routes.filter((r) => r.match(url));
  const route = new Route(url, req, body, res);
  let i = 0;
  route.next = async () => {
    const r = candidates[i++];
    if (!r) return void res.writeHead(404, { 'access-control-allow-origin': '*' }).end('no mock for ' + url);
    return r.handler(route);
  };
  try {
    await route.next();
  } catch (e) {
    if (!res.headersSent) res.writeHead(500).end(String(e));
  }
}

if (import.meta.url === pathToFileURL(process.argv[1]).href) {
  const port = Number(process.argv[2]);
  await serveMocks(port, [services(), elevenlabsMock({ plan: 'pro', wav: 'riff' })]);
  process.stdout.write(`listening on ${port}\n`);
}
