// A developer's push server as the npm wechat SDK's own example writes one: its middleware
// checks each push's signature, decrypts it in safe mode and parses its XML; the handler
// counts the push and answers nothing. Plain Node http, no framework in between.
//   node push_server.js      (token and EncodingAESKey from VANTREL_TOKEN, VANTREL_AES_KEY,
//                             the AppID from BENCH_APPID; listens on 127.0.0.1 only)
// Prints its port, then serves until stdin closes. GET /parsed says how many pushes the
// SDK has parsed so far.
'use strict';
const http = require('http');
const wechat = require('wechat');

const config = { token: process.env.VANTREL_TOKEN || 'bench' };
if (process.env.VANTREL_AES_KEY) {
  config.encodingAESKey = process.env.VANTREL_AES_KEY;
  config.appid = process.env.BENCH_APPID;
}
let parsed = 0;
const middleware = wechat(config, (req, res) => {
  parsed += 1;
  res.reply('');
});

const server = http.createServer((req, res) => {
  const url = new URL(req.url, 'http://127.0.0.1');
  if (req.method === 'GET' && url.pathname === '/parsed') {
    res.end(String(parsed));
    return;
  }
  req.query = Object.fromEntries(url.searchParams);
  middleware(req, res, (err) => {
    res.writeHead(400);
    res.end(err ? err.name : 'not handled');
  });
});
server.keepAliveTimeout = 60000;
server.listen(0, '127.0.0.1', () => console.log(server.address().port));
process.stdin.resume();
process.stdin.on('end', () => process.exit(0));
