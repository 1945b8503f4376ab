// The smallest mock of the customer-service API a developer would write by hand: checks
// nothing, keeps the messages in memory. Usage: node mock_server.js PORT
'use strict';
const express = require('express');
const app = express();
app.use(express.json());
const sent = [];
app.post('/cgi-bin/message/custom/send', (req, res) => {
  sent.push(req.body);
  res.json({ errcode: 0, errmsg: 'ok' });
});
const server = app.listen(Number(process.argv[2]), '127.0.0.1', () => {
  console.log(`http://127.0.0.1:${server.address().port}`);
});
