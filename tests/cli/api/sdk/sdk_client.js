// A developer's server's API calls, made through co-wechat-api pointed at vantrel-api.
// Usage: node sdk_client.js PHASE; VANTREL_API_BASE, VANTREL_APPID, VANTREL_APP_SECRET
// and VANTREL_FOLLOWER from the environment. Prints one JSON line of what it saw.
'use strict';
const API = require('co-wechat-api');
const fs = require('fs');
const os = require('os');
const path = require('path');

const base = process.env.VANTREL_API_BASE;
const follower = process.env.VANTREL_FOLLOWER;
let stored = null;
// A store that trusts a token until the platform says otherwise, so an expired one is
// met by the SDK's own refresh-and-retry path.
const api = new API(process.env.VANTREL_APPID, process.env.VANTREL_APP_SECRET,
  async () => stored, async (token) => {
    stored = token && { accessToken: token.accessToken, expireTime: Date.now() + 3600e3 };
  });
api.prefix = base + '/cgi-bin/';

async function outcome(call) {
  try {
    await call();
    return 0;
  } catch (err) {
    return err.code || String(err.message);
  }
}

const phases = {
  async before() {
    const token = await api.ensureAccessToken();
    const menu = { button: [
      { type: 'click', name: 'Today', key: 'V1001_TODAY' },
      { name: 'More', sub_button: [{ type: 'view', name: 'Site', url: 'https://example.com/' }] },
    ] };
    await api.createMenu(menu);
    const got = await api.getMenu();
    const file = path.join(os.tmpdir(), `vantrel-sdk-${process.pid}.jpg`);
    fs.writeFileSync(file, Buffer.from([0xff, 0xd8, 0xff, 0xe0, 1, 2, 3, 4]));
    const media = await api.uploadMedia(file, 'image');
    fs.unlinkSync(file);
    return {
      tokenLength: token.accessToken.length,
      menuKey: got.menu.button[0].key,
      menuSubUrl: got.menu.button[1].sub_button[0].url,
      mediaId: media.media_id,
      closedWindow: await outcome(() => api.sendText(follower, 'before any push')),
    };
  },
  async after() {
    await api.ensureAccessToken();
    const first = stored.accessToken;
    const sent = await outcome(() => api.sendText(follower, 'hello from the SDK'));
    const mass = await api.massSendText('to every follower', true);
    const massStatus = (await api.getMassMessageStatus(mass.msg_id)).msg_status;
    // Outlive the token (vantrel-api runs with a short lifetime); the SDK meets 42001,
    // fetches a new token and repeats the call.
    await new Promise((resolve) => setTimeout(resolve, Number(process.env.VANTREL_WAIT_MS)));
    const afterExpiry = await outcome(() => api.sendText(follower, 'after expiry'));
    return { sent, massStatus, afterExpiry, refreshed: stored.accessToken !== first };
  },
};

phases[process.argv[2]]().then((seen) => {
  console.log(JSON.stringify(seen));
}, (err) => {
  console.log(JSON.stringify({ error: String(err && err.message), code: err && err.code }));
  process.exitCode = 1;
});
