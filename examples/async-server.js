// An official account's server that answers later: it says "success" to every push at
// once (the platform waits 5 seconds at most) and sends its real answer afterwards as a
// customer-service message (客服消息) through the platform's API. Node's built-ins only.
//
//   TOKEN=AAAAA APPID=wx0123456789abcdef APP_SECRET=dev-secret \
//   API_BASE=http://127.0.0.1:8360 node examples/async-server.js
//
// PORT (default 8080; 0 for any free port) is where it listens, on 127.0.0.1; API_BASE is
// the platform's API, here vantrel's local one (examples/async-server.yaml starts it).
'use strict';
const crypto = require('node:crypto');
const http = require('node:http');

const token = process.env.TOKEN;
const appid = process.env.APPID;
const secret = process.env.APP_SECRET;
const apiBase = process.env.API_BASE || 'http://127.0.0.1:8360';
if (!token || !appid || !secret) {
  console.error('set TOKEN, APPID and APP_SECRET');
  process.exit(2);
}

function signedByPlatform(query) {
  const expected = crypto.createHash('sha1')
    .update([token, query.get('timestamp') || '', query.get('nonce') || ''].sort().join(''))
    .digest('hex');
  return query.get('signature') === expected;
}

// The first element of that name in a push, CDATA or not.
function element(xml, name) {
  const found = new RegExp(`<${name}>(?:<!\\[CDATA\\[([\\s\\S]*?)\\]\\]>|([^<]*))</${name}>`)
    .exec(xml);
  return found ? (found[1] ?? found[2]) : '';
}

function callApi(method, path, body) {
  return new Promise((resolve, reject) => {
    const data = body ? JSON.stringify(body) : '';
    const request = http.request(new URL(path, apiBase), {
      method,
      timeout: 5000,
      headers: { 'Content-Type': 'application/json', 'Content-Length': Buffer.byteLength(data) },
    }, (reply) => {
      let text = '';
      reply.setEncoding('utf8');
      reply.on('data', (chunk) => { text += chunk; });
      reply.on('end', () => {
        try { resolve(JSON.parse(text)); } catch (error) { reject(error); }
      });
    });
    request.on('timeout', () => request.destroy(new Error(`${path}: no answer`)));
    request.on('error', reject);
    request.end(data);
  });
}

let cached = { token: '', expires: 0 };
async function accessToken() {
  if (Date.now() < cached.expires) {
    return cached.token;
  }
  const query = new URLSearchParams({ grant_type: 'client_credential', appid, secret });
  const reply = await callApi('GET', `/cgi-bin/token?${query}`);
  if (!reply.access_token) {
    throw new Error(`token: ${reply.errcode} ${reply.errmsg}`);
  }
  // Refreshed a minute early, so a token never expires between here and its use.
  cached = { token: reply.access_token, expires: Date.now() + (reply.expires_in - 60) * 1000 };
  return cached.token;
}

async function sendText(touser, content) {
  const path = `/cgi-bin/message/custom/send?access_token=${await accessToken()}`;
  const reply = await callApi('POST', path, { touser, msgtype: 'text', text: { content } });
  if (reply.errcode !== 0) {
    throw new Error(`custom send: ${reply.errcode} ${reply.errmsg}`);
  }
}

// The slow part: what a chat bot or an order lookup would do.
async function answer(push) {
  const follower = element(push, 'FromUserName');
  if (element(push, 'MsgType') === 'text') {
    const question = element(push, 'Content');
    await sendText(follower, `You asked "${question}": your order 42 is on its way.`);
  } else if (element(push, 'Event') === 'subscribe') {
    await sendText(follower, 'Welcome! Ask me about your order.');
  }
}

const server = http.createServer((request, reply) => {
  const query = new URL(request.url, 'http://localhost').searchParams;
  if (!signedByPlatform(query)) {
    reply.writeHead(401).end('invalid signature');
    return;
  }
  if (request.method === 'GET') {
    reply.end(query.get('echostr') || '');
    return;
  }
  let push = '';
  request.setEncoding('utf8');
  request.on('data', (chunk) => { push += chunk; });
  request.on('end', () => {
    reply.end('success');
    answer(push).catch((error) => console.error(error.message));
  });
});

server.listen(Number(process.env.PORT ?? 8080), '127.0.0.1', () => {
  console.log(`listening on http://127.0.0.1:${server.address().port}/wx`);
});
