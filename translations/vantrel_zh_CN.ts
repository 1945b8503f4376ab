<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="zh_CN" sourcelanguage="en">
<context>
    <name>ApiCommand</name>
    <message>
        <source>cannot open the state file %1: %2</source>
        <translation>无法打开状态文件 %1：%2</translation>
    </message>
    <message>
        <source>cannot serve: %1</source>
        <translation>无法提供服务：%1</translation>
    </message>
    <message>
        <source>serving the platform&apos;s API at %1, on loopback only; state in %2</source>
        <translation>平台接口已在 %1 提供，仅限本机回环地址；状态保存在 %2</translation>
    </message>
    <message>
        <source>serving the platform&apos;s API at %1, reachable from other machines; state in %2</source>
        <translation>平台接口已在 %1 提供，其他机器也可访问；状态保存在 %2</translation>
    </message>
    <message>
        <source>Usage: vantrel-api [options]
Plays the official-account platform&apos;s API (access_token, menu, customer-service,
template and mass messages, media, users, QR codes) on this machine for your
server&apos;s SDK.
Prints the base URL to point the SDK at, then one line per call on stderr.

  --listen HOST:PORT     where to listen (default 127.0.0.1:8360; PORT 0: any free
                         port). Loopback unless you name another address.
  --state FILE           keep state in this SQLite file (default :memory:); give
                         vantrel-send the same file (its api-state option) so its
                         pushes open the 48-hour window
  --appid ID             the account&apos;s AppID (or VANTREL_APPID)
  --secret-file FILE     read the AppSecret from FILE (or VANTREL_APP_SECRET)
  --secret SECRET        the AppSecret itself: visible to other local users
  --token-lifetime SECONDS  access_token lifetime (default 7200)
  --follower OPENID      a follower known from the start (may repeat)
  --fault PATH:KIND[:next=N|rate=R][:ms=M]  busy (-1), quota (45009), slow or
                         drop, for PATH or * (may repeat)
  --server URL           your server, for the platform&apos;s own pushes (the
                         *SENDJOBFINISH events, SCAN); token from VANTREL_TOKEN
  --account ID           the account&apos;s gh_ id in those pushes
  --encrypt MODE         plain, compat or safe; key from VANTREL_AES_KEY
  --tls-cert FILE --tls-key FILE  serve https with this certificate and key
  --duration SECONDS     stop after this long (default: until interrupted)
  --quiet                no line per call
  --help, --version
</source>
        <translation>用法：vantrel-api [选项]
在本机扮演公众号平台的接口（access_token、菜单、客服消息、模板消息与群发消息、素材、用户、二维码），供你的服务器的 SDK 调用。
先打印供 SDK 使用的接口地址，之后每次调用在标准错误输出上打印一行。

  --listen 主机:端口     监听地址（默认 127.0.0.1:8360；端口 0：任一空闲端口）。
                         除非你指定别的地址，只监听本机回环地址。
  --state 文件           把状态保存在此 SQLite 文件中（默认 :memory:）；把同一文件交给
                         vantrel-send（其 api-state 选项），它发出的推送即打开 48 小时窗口
  --appid ID             公众号的 AppID（或 VANTREL_APPID）
  --secret-file 文件     从文件读取 AppSecret（或 VANTREL_APP_SECRET）
  --secret 密钥          直接给出 AppSecret：本机其他用户可以看到
  --token-lifetime 秒数  access_token 有效期（默认 7200）
  --follower OPENID      启动时即已知的粉丝（可重复）
  --fault 路径:类型[:next=N|rate=R][:ms=M]  busy（-1）、quota（45009）、slow 或
                         drop，作用于该路径或 *（可重复）
  --server URL           你的服务器，用于平台自己的推送
                         （*SENDJOBFINISH 事件、SCAN）；令牌取自 VANTREL_TOKEN
  --account ID           这些推送中公众号的 gh_ 原始 ID
  --encrypt 模式         plain、compat 或 safe；密钥取自 VANTREL_AES_KEY
  --tls-cert 文件 --tls-key 文件  用此证书与私钥提供 https
  --duration 秒数        运行这么久后停止（默认：直到被中断）
  --quiet                不逐条打印调用
  --help, --version
</translation>
    </message>
    <message>
        <source>unknown option %1</source>
        <translation>未知选项 %1</translation>
    </message>
    <message>
        <source>%1 needs a value</source>
        <translation>%1 需要一个值</translation>
    </message>
    <message>
        <source>--listen: expected HOST:PORT, got %1</source>
        <translation>--listen：应为 主机:端口，收到的是 %1</translation>
    </message>
    <message>
        <source>--secret-file: cannot read %1</source>
        <translation>--secret-file：无法读取 %1</translation>
    </message>
    <message>
        <source>--token-lifetime: expected seconds above 0, got %1</source>
        <translation>--token-lifetime：应为大于 0 的秒数，收到的是 %1</translation>
    </message>
    <message>
        <source>--fault %1: %2</source>
        <translation>--fault %1：%2</translation>
    </message>
    <message>
        <source>--duration: expected seconds above 0, got %1</source>
        <translation>--duration：应为大于 0 的秒数，收到的是 %1</translation>
    </message>
    <message>
        <source>no AppID: give --appid or set VANTREL_APPID</source>
        <translation>没有 AppID：请给出 --appid 或设置 VANTREL_APPID</translation>
    </message>
    <message>
        <source>no AppSecret: set VANTREL_APP_SECRET or give --secret-file FILE</source>
        <translation>没有 AppSecret：请设置 VANTREL_APP_SECRET 或给出 --secret-file 文件</translation>
    </message>
    <message>
        <source>--tls-cert and --tls-key go together</source>
        <translation>--tls-cert 与 --tls-key 须一起给出</translation>
    </message>
    <message>
        <source>--encrypt: expected plain, compat or safe, got %1</source>
        <translation>--encrypt：应为 plain、compat 或 safe，收到的是 %1</translation>
    </message>
    <message>
        <source>--server needs your server&apos;s token in VANTREL_TOKEN</source>
        <translation>--server 需要在 VANTREL_TOKEN 中给出你的服务器的令牌（Token）</translation>
    </message>
    <message>
        <source>--encrypt %1 needs a valid EncodingAESKey in VANTREL_AES_KEY</source>
        <translation>--encrypt %1 需要在 VANTREL_AES_KEY 中给出有效的 EncodingAESKey</translation>
    </message>
</context>
<context>
    <name>ApiMain</name>
    <message>
        <source>Try &apos;vantrel-api --help&apos;.</source>
        <translation>请尝试 &apos;vantrel-api --help&apos;。</translation>
    </message>
</context>
<context>
    <name>CommandLine</name>
    <message>
        <source>--strict belongs to --check or --scenario</source>
        <translation>--strict 需与 --check 或 --scenario 一起使用</translation>
    </message>
    <message>
        <source>With --check or --scenario, warnings fail the run too.</source>
        <translation>与 --check 或 --scenario 一起使用：提醒也判为失败。</translation>
    </message>
    <message>
        <source>Check the reply as the platform checks a passive reply and print each finding: an error (the platform drops or mangles the reply: not well-formed, wrong or missing addressing, a required element missing, JSON, a plain reply in safe mode, a failed signature, padding or AppID) fails the run; a warning (allowed but doubtful: CreateTime not in Unix seconds, more articles than the platform shows, an empty article field) is only printed.</source>
        <translation>按平台校验被动回复的方式检查回复，并逐条打印发现：错误（平台会丢弃或弄乱回复：XML 格式不正确、收发方错误或缺失、缺少必需元素、JSON、安全模式下的明文回复、签名、填充或 AppID 校验失败）使本次运行失败；提醒（平台接受但可疑：CreateTime 不是 Unix 秒、文章多于平台显示的篇数、文章字段为空）只打印出来。</translation>
    </message>
    <message>
        <source>Show this help.</source>
        <translation>显示本帮助。</translation>
    </message>
    <message>
        <source>Show the version.</source>
        <translation>显示版本号。</translation>
    </message>
    <message>
        <source>Server URL (config.ini: url).</source>
        <translation>服务器 URL（config.ini：url）。</translation>
    </message>
    <message>
        <source>Token (VANTREL_TOKEN, config.ini: Token); other users can see it.</source>
        <translation>Token（VANTREL_TOKEN，config.ini：Token）；其他用户能看到它。</translation>
    </message>
    <message>
        <source>Read the token from the first line of this file.</source>
        <translation>从该文件的第一行读取 Token。</translation>
    </message>
    <message>
        <source>Follower OpenID (config.ini: FromUserName).</source>
        <translation>粉丝的 OpenID（config.ini：FromUserName）。</translation>
    </message>
    <message>
        <source>Official account ID (config.ini: ToUserName).</source>
        <translation>公众号原始 ID（config.ini：ToUserName）。</translation>
    </message>
    <message>
        <source>Message type (default: text): text, click, subscribe, unsubscribe, image or location; with --platform any type of the platform&apos;s catalogue (--type list).</source>
        <translation>消息类型（默认 text）：text、click、subscribe、unsubscribe、image 或 location；加 --platform 时可用平台的任一推送类型（--type list 列出全部）。</translation>
    </message>
    <message>
        <source>Keyword (text), menu event key (click) or picture address (image).</source>
        <translation>关键字（text）、菜单事件 KEY（click）或图片地址（image）。</translation>
    </message>
    <message>
        <source>Location X (location); --x X works too.</source>
        <translation>地理位置纬度 Location_X（location）；也可写作 --x X。</translation>
    </message>
    <message>
        <source>Location Y (location); --y Y works too.</source>
        <translation>地理位置经度 Location_Y（location）；也可写作 --y Y。</translation>
    </message>
    <message>
        <source>Address the request as the platform does: signature, timestamp, nonce and openid in the query instead of the token.</source>
        <translation>像平台一样构造请求地址：查询串中带 signature、timestamp、nonce 和 openid，而不是 token。</translation>
    </message>
    <message>
        <source>Run the URL-verification handshake (a signed GET with echostr) instead of sending a message; passes when the body is exactly echostr and a second handshake with a forged signature is not echoed.</source>
        <translation>不发送消息，改为执行 URL 验证握手（带 echostr 的签名 GET 请求）；响应体恰好为 echostr、且第二次用伪造签名的握手未被原样返回时，验证通过。</translation>
    </message>
    <message>
        <source>Print the exact request (request line, headers, body) to stderr before sending.</source>
        <translation>发送前把完整请求（请求行、请求头、请求体）原样打印到 stderr。</translation>
    </message>
    <message>
        <source>Send N messages, each composed anew; print each latency and min/median/max.</source>
        <translation>发送 N 条消息，每条都重新组装；打印每次的耗时及最小/中位/最大值。</translation>
    </message>
    <message>
        <source>Send the same message N times (same MsgId and CreateTime), as the platform retries a message it got no reply to; print latencies as --repeat does.</source>
        <translation>把同一条消息发送 N 次（MsgId 和 CreateTime 不变），如同平台重试未收到回复的消息；耗时的打印方式同 --repeat。</translation>
    </message>
    <message>
        <source>Send exactly what the platform sends (see above); implies --sign.</source>
        <translation>发送与平台完全一致的请求（见上文）；隐含 --sign。</translation>
    </message>
    <message>
        <source>Set any element of the push by name (--platform; repeatable).</source>
        <translation>按名称设置推送中的任一元素（需 --platform；可重复）。</translation>
    </message>
    <message>
        <source>Send this XML body instead of a composed push (signed and encrypted as asked); - reads stdin.</source>
        <translation>发送这个文件中的 XML 作为请求体，而不是组装的推送（仍按要求签名和加密）；- 表示从 stdin 读取。</translation>
    </message>
    <message>
        <source>Add or replace a request header; &quot;Name:&quot; removes it (repeatable).</source>
        <translation>添加或替换一个请求头；写作 &quot;Name:&quot; 则删除该请求头（可重复）。</translation>
    </message>
    <message>
        <source>Encrypted mode (--platform): compat (plain elements and Encrypt) or safe (Encrypt only); needs --aes-key and --appid. An encrypted reply is verified and decrypted.</source>
        <translation>加密模式（需 --platform）：compat 兼容模式（明文元素与 Encrypt 并存）或 safe 安全模式（只有 Encrypt）；需要 --aes-key 和 --appid。加密的回复会被验签并解密。</translation>
    </message>
    <message>
        <source>The 43-character EncodingAESKey (VANTREL_AES_KEY); other users can see it.</source>
        <translation>43 个字符的 EncodingAESKey（消息加解密密钥，VANTREL_AES_KEY）；其他用户能看到它。</translation>
    </message>
    <message>
        <source>Read the EncodingAESKey from the first line of this file.</source>
        <translation>从该文件的第一行读取 EncodingAESKey。</translation>
    </message>
    <message>
        <source>The official account&apos;s AppID.</source>
        <translation>公众号的 AppID。</translation>
    </message>
    <message>
        <source>Trust this CA certificate file (PEM) for https, besides the system&apos;s.</source>
        <translation>除系统证书外，https 还信任这个 CA 证书文件（PEM）。</translation>
    </message>
    <message>
        <source>Do not verify the https server&apos;s certificate (said on stderr every time).</source>
        <translation>不校验 https 服务器的证书（每次都会在 stderr 上提示）。</translation>
    </message>
    <message>
        <source>Also send the push with a forged signature (--platform): a server that answers it as it answers a genuine push accepts forged signatures.</source>
        <translation>再用伪造的签名发送同一条推送（需 --platform）：服务器若像应答真实推送一样应答它，说明服务器接受伪造的签名。</translation>
    </message>
    <message>
        <source>With --platform, deliver once, however long the reply takes.</source>
        <translation>与 --platform 同用：只推送一次，无论回复需要多久。</translation>
    </message>
    <message>
        <source>Seconds to wait for the connection and for the reply (default 10 and 30; --platform 10 and 5).</source>
        <translation>等待连接和等待回复的秒数（默认分别为 10 和 30；--platform 时为 10 和 5）。</translation>
    </message>
    <message>
        <source>unexpected argument: %1</source>
        <translation>多余的参数：%1</translation>
    </message>
    <message>
        <source>unknown message type &quot;%1&quot;: use text, click, subscribe, unsubscribe, image or location, or --platform for every type the platform sends</source>
        <translation>未知的消息类型 &quot;%1&quot;：请使用 text、click、subscribe、unsubscribe、image 或 location，或加 --platform 使用平台推送的全部类型</translation>
    </message>
    <message>
        <source>--repeat and --retry cannot be combined</source>
        <translation>--repeat 和 --retry 不能同时使用</translation>
    </message>
    <message>
        <source>--%1 needs a whole number of 1 or more</source>
        <translation>--%1 需要一个不小于 1 的整数</translation>
    </message>
    <message>
        <source>--field needs NAME=VALUE, got &quot;%1&quot;</source>
        <translation>--field 的格式应为 NAME=VALUE，实际为 &quot;%1&quot;</translation>
    </message>
    <message>
        <source>--header needs &quot;Name: value&quot; or &quot;Name:&quot;, got &quot;%1&quot;</source>
        <translation>--header 的格式应为 &quot;Name: value&quot; 或 &quot;Name:&quot;，实际为 &quot;%1&quot;</translation>
    </message>
    <message>
        <source>--encrypt takes compat or safe, not &quot;%1&quot;</source>
        <translation>--encrypt 只接受 compat 或 safe，不接受 &quot;%1&quot;</translation>
    </message>
    <message>
        <source>--encrypt needs the EncodingAESKey (VANTREL_AES_KEY, --aes-key-file or --aes-key) and --appid</source>
        <translation>--encrypt 需要 EncodingAESKey（VANTREL_AES_KEY、--aes-key-file 或 --aes-key）和 --appid</translation>
    </message>
    <message>
        <source>--%1 and --%2 cannot be combined</source>
        <translation>--%1 和 --%2 不能同时使用</translation>
    </message>
    <message>
        <source>--%1 belongs to platform mode: add --platform</source>
        <translation>--%1 属于平台模式：请加上 --platform</translation>
    </message>
    <message>
        <source>--timeout needs a number of seconds above 0</source>
        <translation>--timeout 需要一个大于 0 的秒数</translation>
    </message>
    <message>
        <source>--verify cannot be combined with --check, --repeat or --retry</source>
        <translation>--verify 不能与 --check、--repeat 或 --retry 同时使用</translation>
    </message>
    <message>
        <source>--verify cannot be combined with --body or --probe-forgery</source>
        <translation>--verify 不能与 --body 或 --probe-forgery 同时使用</translation>
    </message>
    <message>
        <source>Plays the WeChat/QQ official-account platform from the command line: composes the
push message the platform POSTs when a follower acts, sends it to your server and
prints the reply on stdout. Notices and findings go to stderr.

Two kinds of traffic:
  default     the vantrel window&apos;s bytes: URL?token=TOKEN (or the platform&apos;s signed
              query with --sign), its headers, its values; types text, click,
              subscribe, unsubscribe, image, location (default: text).
  --platform  exactly what the platform sends: signed query, HTTP/1.1,
              Content-Type: text/xml, CreateTime in Unix seconds, a unique MsgId,
              every push type (--type list), encrypted modes (--encrypt), and the
              platform&apos;s clock: no reply within 5 s ends a delivery, and the same push
              is delivered again, 3 deliveries in all (--no-retry: one).

--url, --token, --from and --to default to url, Token, FromUserName and ToUserName
in the config.ini beside this program (the file the vantrel window saves).
Where this program&apos;s folder is not writable (an installed copy), that file is
$XDG_CONFIG_HOME/vantrel/config.ini (~/.config/vantrel/config.ini) instead.

Secrets: every local user can read a program&apos;s arguments while it runs, so in CI
pass the token and the EncodingAESKey in the environment variables VANTREL_TOKEN and
VANTREL_AES_KEY, or in files readable by you only (--token-file, --aes-key-file).
--token and --aes-key win over both, and expose the value.

Scenarios: --scenario FILE runs a conversation written in YAML (steps, each a push
and what its reply must be), one line per step; --junit FILE also writes JUnit XML.
Exit status 0 all steps passed, 1 a step failed, 2 the scenario could not run.

Time limits: 10 s to connect, 30 s for the whole reply (--platform, --retry and
--verify --platform: the platform&apos;s 5 s per delivery); --timeout sets both.

Exit status:
  0  the server replied (and --check found no error, nor a warning with
     --strict; --verify: it echoed echostr and refused the forged handshake)
  1  the server answered with an error status, or --check / --verify /
     --probe-forgery found problems (e.g. it accepts forged signatures)
  2  nothing was sent or no answer came back (missing field, bad usage,
     unreachable server)
  3  --probe-forgery was inconclusive: the server answered the genuine and the
     forged push alike with nothing (choose a push type it replies to)</source>
        <translation>在命令行上扮演微信/QQ 公众平台：按粉丝的操作组装平台要 POST 的推送消息，
发到你的服务器，并把回复打印到 stdout。提示和检查出的问题输出到 stderr。

两种请求：
  默认        与 vantrel 窗口发出的字节相同：URL?token=TOKEN（加 --sign 则为
              平台的签名查询串）、窗口的请求头和取值；类型有 text、click、
              subscribe、unsubscribe、image、location（默认 text）。
  --platform  与平台发出的完全一致：签名查询串、HTTP/1.1、
              Content-Type: text/xml、以 Unix 秒计的 CreateTime、唯一的 MsgId，
              支持全部推送类型（--type list）、加密模式（--encrypt），并按平台的
              时限重试：5 秒内无回复即结束本次推送，再推送同一条消息，
              共推送 3 次（--no-retry：只推送 1 次）。

--url、--token、--from、--to 默认取本程序旁 config.ini（vantrel 窗口保存的文件）
中的 url、Token、FromUserName、ToUserName。
本程序所在目录不可写时（如安装后的副本），该文件改为
$XDG_CONFIG_HOME/vantrel/config.ini（~/.config/vantrel/config.ini）。

密钥：程序运行期间，本机每个用户都能读到它的命令行参数，所以在 CI 中请用环境变量
VANTREL_TOKEN 和 VANTREL_AES_KEY 传递 Token 和 EncodingAESKey，或放在只有你能读取的
文件中（--token-file、--aes-key-file）。--token 和 --aes-key 优先于这两种方式，但会暴露其值。

场景：--scenario FILE 运行一段用 YAML 写成的对话（若干步骤，每步一条推送及其回复
应满足的条件），每步输出一行；--junit FILE 另外写出 JUnit XML。
退出码 0 全部步骤通过，1 有步骤失败，2 场景无法运行。

时限：连接 10 秒，接收完整回复 30 秒（--platform、--retry 以及 --verify --platform：
按平台每次推送 5 秒）；--timeout 同时设置这两项。

退出码：
  0  服务器已回复（且 --check 未发现错误，加 --strict 时也没有提醒；--verify：
     服务器原样返回了 echostr，并拒绝了伪造签名的验证请求）
  1  服务器返回了错误状态码，或 --check / --verify / --probe-forgery
     发现了问题（例如服务器接受伪造的签名）
  2  未发出请求或没有收到应答（缺少字段、用法错误、无法连接服务器）
  3  --probe-forgery 无法判断：服务器对真实推送和伪造签名的推送都什么也没回复
     （请换一种服务器会回复的推送类型）</translation>
    </message>
    <message>
        <source>Run the steps of a scenario file (YAML) and report each; repeatable. --url, --token, --from, --to, --aes-key, --appid, --cacert and --insecure override the file&apos;s values.</source>
        <translation>运行场景文件（YAML）中的步骤并逐步报告；可重复。--url、--token、--from、--to、--aes-key、--appid、--cacert 和 --insecure 会覆盖文件中的值。</translation>
    </message>
    <message>
        <source>With --scenario, also write the results as JUnit XML to this file.</source>
        <translation>与 --scenario 一起使用时，另把结果以 JUnit XML 写入此文件。</translation>
    </message>
    <message>
        <source>--%1 cannot be combined with --scenario: the scenario file says what to send and check</source>
        <translation>--%1 不能与 --scenario 同时使用：发送什么、检查什么由场景文件决定</translation>
    </message>
    <message>
        <source>--junit belongs to --scenario</source>
        <translation>--junit 只能与 --scenario 一起使用</translation>
    </message>
    <message>
        <source>With --platform, note each push&apos;s follower in this vantrel-api state file (or VANTREL_API_STATE).</source>
        <translation>配合 --platform，把每条推送的粉丝记入此 vantrel-api 状态文件（或 VANTREL_API_STATE 指定的文件）。</translation>
    </message>
</context>
<context>
    <name>Delivery</name>
    <message>
        <source>the encrypted reply fails the platform&apos;s check: %1</source>
        <translation>加密的回复通不过平台的校验：%1</translation>
    </message>
    <message>
        <source>the encrypted reply fails the platform&apos;s check: %1 (%2)</source>
        <translation>加密的回复通不过平台的校验：%1（%2）</translation>
    </message>
    <message>
        <source>a plain reply in safe mode, where the platform expects an encrypted one (Encrypt, MsgSignature, TimeStamp, Nonce)</source>
        <translation>安全模式下收到明文回复，而平台要求加密的回复（Encrypt、MsgSignature、TimeStamp、Nonce）</translation>
    </message>
</context>
<context>
    <name>EncryptedReply</name>
    <message>
        <source>the reply declares a DOCTYPE, which an envelope never has</source>
        <translation>回复声明了 DOCTYPE，加密回复的外层 XML 不应带有它</translation>
    </message>
    <message>
        <source>the reply refers to an entity it does not define</source>
        <translation>回复引用了未定义的实体</translation>
    </message>
    <message>
        <source>the reply&apos;s root element is &lt;%1&gt;, not &lt;xml&gt;</source>
        <translation>回复的根元素是 &lt;%1&gt;，而不是 &lt;xml&gt;</translation>
    </message>
    <message>
        <source>&lt;%1&gt; appears twice</source>
        <translation>&lt;%1&gt; 出现了两次</translation>
    </message>
    <message>
        <source>&lt;%1&gt; holds an element instead of text</source>
        <translation>&lt;%1&gt; 中是子元素而不是文本</translation>
    </message>
    <message>
        <source>&lt;%1&gt; is longer than %2 characters</source>
        <translation>&lt;%1&gt; 超过了 %2 个字符</translation>
    </message>
    <message>
        <source>the reply is not XML</source>
        <translation>回复不是 XML</translation>
    </message>
    <message>
        <source>the reply is not well-formed XML (%1)</source>
        <translation>回复不是格式正确的 XML（%1）</translation>
    </message>
    <message>
        <source>opened</source>
        <translation>已解开</translation>
    </message>
    <message>
        <source>not an encrypted reply</source>
        <translation>不是加密的回复</translation>
    </message>
    <message>
        <source>malformed envelope</source>
        <translation>外层 XML 格式有误</translation>
    </message>
    <message>
        <source>bad signature</source>
        <translation>签名错误</translation>
    </message>
    <message>
        <source>invalid or truncated Base64</source>
        <translation>Base64 无效或被截断</translation>
    </message>
    <message>
        <source>bad padding</source>
        <translation>填充错误</translation>
    </message>
    <message>
        <source>bad length field</source>
        <translation>长度字段错误</translation>
    </message>
    <message>
        <source>wrong appid</source>
        <translation>AppID 不符</translation>
    </message>
    <message>
        <source>the reply is empty</source>
        <translation>回复为空</translation>
    </message>
    <message>
        <source>the reply has no &lt;Encrypt&gt;</source>
        <translation>回复中没有 &lt;Encrypt&gt;</translation>
    </message>
    <message>
        <source>the envelope has no &lt;%1&gt;</source>
        <translation>外层 XML 中没有 &lt;%1&gt;</translation>
    </message>
    <message>
        <source>MsgSignature is &quot;%1&quot;; with this token it would be &quot;%2&quot;</source>
        <translation>MsgSignature 为 &quot;%1&quot;；按这个 Token 应为 &quot;%2&quot;</translation>
    </message>
    <message>
        <source>the text was encrypted for appid &quot;%1&quot;, not &quot;%2&quot;</source>
        <translation>密文是为 AppID &quot;%1&quot; 加密的，而不是 &quot;%2&quot;</translation>
    </message>
</context>
<context>
    <name>ExchangeSetup</name>
    <message>
        <source>cannot read CA file %1: %2</source>
        <translation>无法读取 CA 文件 %1：%2</translation>
    </message>
    <message>
        <source>--insecure: the https server&apos;s certificate and host name are NOT verified; anyone on the path can read and change this exchange</source>
        <translation>--insecure：不校验 https 服务器的证书和主机名；通信路径上的任何人都能读取和篡改这次交互</translation>
    </message>
    <message>
        <source>--header &quot;%1&quot;: %2</source>
        <translation>--header &quot;%1&quot;：%2</translation>
    </message>
    <message>
        <source>--body: cannot read &quot;%1&quot;</source>
        <translation>--body：无法读取 &quot;%1&quot;</translation>
    </message>
</context>
<context>
    <name>LoadOptions</name>
    <message>
        <source>Load test: many followers&apos; platform pushes at once (--rate, --duration, --connections, --followers), then the reply kinds, the latency percentiles and how many missed the platform&apos;s 5 s. This sends real traffic to the server at --url: use it on your own server only.</source>
        <translation>压力测试：同时发送大量粉丝的平台推送（--rate、--duration、--connections、--followers），然后给出回复种类、延迟百分位和错过平台 5 秒时限的数量。这会向 --url 指定的服务器发送真实流量：只对你自己的服务器使用。</translation>
    </message>
    <message>
        <source>Pushes per second (--load), each timed from its scheduled start so a stalled server shows in the latencies; max: each connection sends when the last reply came, to find the server&apos;s throughput.</source>
        <translation>每秒推送数（--load），每条推送从其计划开始时间计时，服务器卡顿会体现在延迟中；max：每个连接在上一条回复到达后立即发送下一条，用于测出服务器的吞吐量。</translation>
    </message>
    <message>
        <source>Seconds of load (default 10).</source>
        <translation>压力持续的秒数（默认 10）。</translation>
    </message>
    <message>
        <source>Keep-alive connections at most (default 10).</source>
        <translation>最多使用的长连接数（默认 10）。</translation>
    </message>
    <message>
        <source>Distinct followers: FromUserName and the query&apos;s openid vary over this many, --from followed by a number (default 1000).</source>
        <translation>不同粉丝的数量：FromUserName 和查询中的 openid 在这么多个之间变化，即 --from 后接一个数字（默认 1000）。</translation>
    </message>
    <message>
        <source>Threads sending (default: one per core).</source>
        <translation>发送线程数（默认：每个核心一个）。</translation>
    </message>
    <message>
        <source>Also write the load summary as JSON.</source>
        <translation>同时把压力测试汇总写成 JSON 文件。</translation>
    </message>
    <message>
        <source>Also write the run as an HTML page with charts.</source>
        <translation>同时把这次压力测试写成带图表的 HTML 页面。</translation>
    </message>
    <message>
        <source>--%1 belongs to a load test: add --load</source>
        <translation>--%1 属于压力测试：请加上 --load</translation>
    </message>
    <message>
        <source>--load needs --rate: pushes per second, or max</source>
        <translation>--load 需要 --rate：每秒推送数，或 max</translation>
    </message>
    <message>
        <source>--rate needs pushes per second above 0, or max</source>
        <translation>--rate 需要大于 0 的每秒推送数，或 max</translation>
    </message>
    <message>
        <source>--duration needs a number of seconds above 0</source>
        <translation>--duration 需要大于 0 的秒数</translation>
    </message>
    <message>
        <source>--%1 needs a whole number from 1 to %2</source>
        <translation>--%1 需要 1 到 %2 之间的整数</translation>
    </message>
    <message>
        <source>--load cannot be combined with --verify, --repeat, --retry, --check, --show-request or --probe-forgery</source>
        <translation>--load 不能与 --verify、--repeat、--retry、--check、--show-request 或 --probe-forgery 同时使用</translation>
    </message>
    <message>
        <source>--load sends real traffic: name the server with --url</source>
        <translation>--load 会发送真实流量：请用 --url 指明服务器</translation>
    </message>
    <message>
        <source>--api needs HOST:PORT (PORT 0: any free port), not %1</source>
        <translation>--api 需要 HOST:PORT（PORT 为 0：任一空闲端口），而不是 %1</translation>
    </message>
    <message>
        <source>--api needs the account&apos;s --appid and its AppSecret in VANTREL_APP_SECRET</source>
        <translation>--api 需要公众号的 --appid，以及 VANTREL_APP_SECRET 中的 AppSecret</translation>
    </message>
    <message>
        <source>--patience belongs to --api</source>
        <translation>--patience 需与 --api 一起使用</translation>
    </message>
    <message>
        <source>--patience needs a number of seconds above 0</source>
        <translation>--patience 需要大于 0 的秒数</translation>
    </message>
    <message>
        <source>Serve the platform&apos;s API at HOST:PORT for the run (AppID from --appid, AppSecret from VANTREL_APP_SECRET) and time each push to the first customer-service message its follower gets through it, for servers that answer later.</source>
        <translation>本次运行期间在 HOST:PORT 提供平台接口（AppID 取自 --appid，AppSecret 取自 VANTREL_APP_SECRET），并计时每条推送到其粉丝经接口收到的第一条客服消息，用于稍后才回答的服务器。</translation>
    </message>
    <message>
        <source>With --api: how long a follower waits for the answer (default 5, the platform&apos;s deadline); later ones are counted.</source>
        <translation>与 --api 一起：粉丝等待回答的时长（默认 5，即平台的时限）；更晚的回答会被计数。</translation>
    </message>
</context>
<context>
    <name>LoadReport</name>
    <message>
        <source>Latency by percentile</source>
        <translation>各百分位的延迟</translation>
    </message>
    <message>
        <source>Latency counts from each push&apos;s scheduled start.</source>
        <translation>延迟从每条推送的计划开始时间算起。</translation>
    </message>
    <message>
        <source>Latency counts from each push&apos;s send.</source>
        <translation>延迟从每条推送发出时算起。</translation>
    </message>
    <message>
        <source>Latency over time: p50 and p99</source>
        <translation>延迟随时间变化：p50 与 p99</translation>
    </message>
    <message>
        <source>Outcomes per second, by kind</source>
        <translation>每秒结果，按种类</translation>
    </message>
    <message>
        <source>Pushes per second</source>
        <translation>每秒推送数</translation>
    </message>
    <message>
        <source>The client&apos;s machine</source>
        <translation>发送端机器</translation>
    </message>
    <message>
        <source>The run</source>
        <translation>本次测试</translation>
    </message>
    <message>
        <source>Transport failures</source>
        <translation>传输失败</translation>
    </message>
    <message>
        <source>cores</source>
        <translation>核心数</translation>
    </message>
    <message>
        <source>empty or &quot;success&quot;</source>
        <translation>空回复或 &quot;success&quot;</translation>
    </message>
    <message>
        <source>kernel</source>
        <translation>内核</translation>
    </message>
    <message>
        <source>percentile</source>
        <translation>百分位</translation>
    </message>
    <message>
        <source>processor</source>
        <translation>处理器</translation>
    </message>
    <message>
        <source>reply with content</source>
        <translation>有内容的回复</translation>
    </message>
    <message>
        <source>seconds into the run</source>
        <translation>测试开始后的秒数</translation>
    </message>
    <message>
        <source>server error</source>
        <translation>服务器错误</translation>
    </message>
    <message>
        <source>system</source>
        <translation>系统</translation>
    </message>
    <message>
        <source>the platform gives up after %1</source>
        <translation>平台在 %1 后放弃</translation>
    </message>
    <message>
        <source>transport failure</source>
        <translation>传输失败</translation>
    </message>
    <message>
        <source>vantrel-send load run</source>
        <translation>vantrel-send 压力测试</translation>
    </message>
</context>
<context>
    <name>LoadRun</name>
    <message>
        <source>pushes</source>
        <translation>推送数</translation>
    </message>
    <message>
        <source>per second</source>
        <translation>每秒</translation>
    </message>
    <message>
        <source>over 5 s</source>
        <translation>超过 5 秒</translation>
    </message>
    <message>
        <source>server errors</source>
        <translation>服务器错误</translation>
    </message>
    <message>
        <source>transport failures</source>
        <translation>传输失败</translation>
    </message>
    <message>
        <source>push type</source>
        <translation>推送类型</translation>
    </message>
    <message>
        <source>a written body</source>
        <translation>自写的消息体</translation>
    </message>
    <message>
        <source>message mode</source>
        <translation>消息加解密方式</translation>
    </message>
    <message>
        <source>connections opened</source>
        <translation>打开的连接数</translation>
    </message>
    <message>
        <source>elapsed</source>
        <translation>用时</translation>
    </message>
    <message>
        <source>--api: cannot serve: %1</source>
        <translation>--api：无法提供服务：%1</translation>
    </message>
    <message>
        <source>answer p50</source>
        <translation>回答 p50</translation>
    </message>
    <message>
        <source>answer p99</source>
        <translation>回答 p99</translation>
    </message>
    <message>
        <source>answers past patience</source>
        <translation>超出等待时长的回答</translation>
    </message>
    <message>
        <source>answers through the API: %1 of %2 pushes got a customer-service message</source>
        <translation>经接口的回答：%2 条推送中有 %1 条收到了客服消息</translation>
    </message>
    <message>
        <source>past the follower&apos;s patience (%1): %2 (%3 late, %4 never answered)</source>
        <translation>超出粉丝的等待时长（%1）：%2 条（%3 条迟到，%4 条始终没有回答）</translation>
    </message>
    <message>
        <source>push to answer: p50 %1 ms, p90 %2 ms, p99 %3 ms, p99.9 %4 ms, max %5 ms</source>
        <translation>推送到回答：p50 %1 ms，p90 %2 ms，p99 %3 ms，p99.9 %4 ms，最大 %5 ms</translation>
    </message>
    <message>
        <source>the platform&apos;s API at %1, on loopback only</source>
        <translation>平台接口位于 %1，仅限本机回环地址</translation>
    </message>
    <message>
        <source>the platform&apos;s API at %1, reachable from other machines</source>
        <translation>平台接口位于 %1，其他机器也可访问</translation>
    </message>
</context>
<context>
    <name>LoadTally</name>
    <message>
        <source>load: %1 pushes in %2 over %3 connections (%4 opened): %5 per second</source>
        <translation>压力测试：%2 内经 %3 个连接（共打开 %4 次）发送 %1 条推送：每秒 %5 条</translation>
    </message>
    <message>
        <source>outcomes: %1 replies, %2 empty or &quot;success&quot;, %3 server errors, %4 transport failures</source>
        <translation>结果：%1 条回复，%2 条空回复或“success”，%3 个服务器错误，%4 个传输失败</translation>
    </message>
    <message>
        <source>  %1 × %2, e.g. %3</source>
        <translation>  %1 × %2，例如 %3</translation>
    </message>
    <message>
        <source>latency from each push&apos;s scheduled start: %1</source>
        <translation>从每条推送的计划开始时间算起的延迟：%1</translation>
    </message>
    <message>
        <source>latency from each push&apos;s send: %1</source>
        <translation>从每条推送发出时算起的延迟：%1</translation>
    </message>
    <message>
        <source>slower than the platform&apos;s 5 s: %1 (%2 of the pushes)</source>
        <translation>超过平台 5 秒时限：%1 条（占推送的 %2）</translation>
    </message>
    <message>
        <source>%1  %2 pushes, %3 per second, %4 failures, %5 server errors, p99 %6, over 5 s: %7</source>
        <translation>%1  %2 条推送，每秒 %3 条，%4 个失败，%5 个服务器错误，p99 %6，超过 5 秒：%7</translation>
    </message>
</context>
<context>
    <name>Main</name>
    <message>
        <source>Try &apos;vantrel-send --help&apos;.</source>
        <translation>用法说明见 &apos;vantrel-send --help&apos;。</translation>
    </message>
</context>
<context>
    <name>MessageCrypt</name>
    <message>
        <source>Base64 text of %1 characters, not a whole number of 4-character groups (truncated?)</source>
        <translation>Base64 文本共 %1 个字符，不是 4 的整数倍（被截断了？）</translation>
    </message>
    <message>
        <source>character %1 is not Base64</source>
        <translation>第 %1 个字符不是 Base64 字符</translation>
    </message>
    <message>
        <source>OpenSSL could not decode the Base64 text</source>
        <translation>OpenSSL 无法解码这段 Base64 文本</translation>
    </message>
    <message>
        <source>an EncodingAESKey is 43 characters; this one has %1</source>
        <translation>EncodingAESKey 应为 43 个字符，这个有 %1 个</translation>
    </message>
    <message>
        <source>an EncodingAESKey holds only A-Z, a-z, 0-9, + and /; character %1 is not one of them</source>
        <translation>EncodingAESKey 只能包含 A-Z、a-z、0-9、+ 和 /；第 %1 个字符不在其中</translation>
    </message>
    <message>
        <source>the EncodingAESKey does not decode to 32 bytes</source>
        <translation>EncodingAESKey 解码后不是 32 字节</translation>
    </message>
    <message>
        <source>Base64 text too long</source>
        <translation>Base64 文本过长</translation>
    </message>
    <message>
        <source>the Base64 text decodes to %1 bytes, not a whole number of 16-byte AES blocks (truncated?)</source>
        <translation>Base64 文本解码后为 %1 字节，不是 16 字节 AES 分组的整数倍（被截断了？）</translation>
    </message>
    <message>
        <source>OpenSSL could not decrypt the text</source>
        <translation>OpenSSL 无法解密这段密文</translation>
    </message>
    <message>
        <source>the decrypted text ends in padding byte %1; the padding is 1 to 32 bytes, each holding its count (wrong EncodingAESKey?)</source>
        <translation>解密后的文本以填充字节 %1 结尾；填充应为 1 到 32 个字节，每个字节的值都等于填充长度（EncodingAESKey 不对？）</translation>
    </message>
    <message>
        <source>the decrypted text is too short for the random prefix and length field</source>
        <translation>解密后的文本太短，放不下随机前缀和长度字段</translation>
    </message>
    <message>
        <source>the length field says %1 bytes but only %2 follow</source>
        <translation>长度字段为 %1 字节，但其后只有 %2 字节</translation>
    </message>
</context>
<context>
    <name>PlatformRun</name>
    <message>
        <source>probe-forgery: inconclusive (exit status 3): the server answers the genuine and the forged push alike with nothing; a push type it replies to tells them apart</source>
        <translation>伪造签名探测：无法判断（退出码 3）：服务器对真实推送和伪造签名的推送都什么也没回复；换一种服务器会回复的推送类型才能区分</translation>
    </message>
    <message>
        <source> [required: --%1 or config.ini]</source>
        <translation> [必填：--%1 或 config.ini]</translation>
    </message>
    <message>
        <source>--content has no place in a %1 push: set its elements with --field (--type list shows them)</source>
        <translation>%1 推送中没有 --content 对应的元素：请用 --field 设置它的元素（--type list 可列出）</translation>
    </message>
    <message>
        <source>--appid: the account&apos;s AppID is sealed into every encrypted text; it cannot be empty</source>
        <translation>--appid：每段密文中都封有公众号的 AppID，它不能为空</translation>
    </message>
    <message>
        <source>a 500 in an encrypted mode: the server most likely could not decrypt the push; check that --aes-key and --appid are the server&apos;s own</source>
        <translation>加密模式下的 500 多半是服务器解不开推送：请核对 --aes-key 和 --appid 是否与服务器的一致</translation>
    </message>
    <message>
        <source>delivery %1 of %2: answered in %3</source>
        <translation>第 %1 次推送（共 %2 次）：%3 后收到应答</translation>
    </message>
    <message>
        <source>delivery %1 of %2: no reply within %3; the platform drops it and delivers the same push again</source>
        <translation>第 %1 次推送（共 %2 次）：%3 内没有回复；平台断开这次推送，再次推送同一条消息</translation>
    </message>
    <message>
        <source>delivery %1 of %2: no reply within %3; the platform gives up, the follower sees nothing</source>
        <translation>第 %1 次推送（共 %2 次）：%3 内没有回复；平台放弃推送，粉丝什么也看不到</translation>
    </message>
    <message>
        <source>reply decrypted and verified: MsgSignature, padding and AppID</source>
        <translation>回复已解密并通过校验：MsgSignature、填充和 AppID</translation>
    </message>
    <message>
        <source>finding: %1</source>
        <translation>问题：%1</translation>
    </message>
    <message>
        <source>%1 with %2</source>
        <translation>%1，响应体为 %2</translation>
    </message>
    <message>
        <source>probe-forgery: finding: the server accepts forged signatures: a push whose signature is wrong got %1</source>
        <translation>伪造签名探测：问题：服务器接受伪造的签名：签名错误的推送得到了 %1</translation>
    </message>
    <message>
        <source>probe-forgery: the server refused the push with a forged signature (%1)</source>
        <translation>伪造签名探测：服务器拒绝了伪造签名的推送（%1）</translation>
    </message>
    <message>
        <source>platform mode needs the follower&apos;s OpenID (--from): the platform never sends a push without it</source>
        <translation>平台模式需要粉丝的 OpenID（--from）：平台发出的推送总是带有它</translation>
    </message>
    <message>
        <source>platform mode needs the account&apos;s ID (--to): the platform never sends a push without it</source>
        <translation>平台模式需要公众号原始 ID（--to）：平台发出的推送总是带有它</translation>
    </message>
    <message>
        <source>unknown push type &quot;%1&quot;: vantrel-send --platform --type list shows them all</source>
        <translation>未知的推送类型 &quot;%1&quot;：vantrel-send --platform --type list 可列出全部类型</translation>
    </message>
    <message>
        <source> [optional]</source>
        <translation> [可选]</translation>
    </message>
    <message>
        <source>--api-state %1: %2</source>
        <translation>--api-state %1：%2</translation>
    </message>
</context>
<context>
    <name>PushDraft</name>
    <message>
        <source>a %1 push has no element &quot;%2&quot;; its elements are %3</source>
        <translation>%1 推送中没有元素 &quot;%2&quot;；它的元素有 %3</translation>
    </message>
    <message>
        <source>&quot;%1&quot; is not Name=Value</source>
        <translation>&quot;%1&quot; 不是 Name=Value 格式</translation>
    </message>
</context>
<context>
    <name>QCommandLineParser</name>
    <message>
        <source>Usage: %1</source>
        <translation>用法：%1</translation>
    </message>
    <message>
        <source>[options]</source>
        <translation>[选项]</translation>
    </message>
    <message>
        <source>Options:</source>
        <translation>选项：</translation>
    </message>
    <message>
        <source>Arguments:</source>
        <translation>参数：</translation>
    </message>
    <message>
        <source>Unknown option &apos;%1&apos;.</source>
        <translation>未知选项 &apos;%1&apos;。</translation>
    </message>
    <message>
        <source>Unknown options: %1.</source>
        <translation>未知选项：%1。</translation>
    </message>
    <message>
        <source>Missing value after &apos;%1&apos;.</source>
        <translation>&apos;%1&apos; 后缺少取值。</translation>
    </message>
    <message>
        <source>Unexpected value after &apos;%1&apos;.</source>
        <translation>&apos;%1&apos; 后不应有取值。</translation>
    </message>
</context>
<context>
    <name>ReplyCheck</name>
    <message>
        <source>a news reply carries 1 to 8 articles (1 in reply to a text, image, voice, video, link or location message), this one %1; the platform shows only the first 8</source>
        <translation>图文回复有 1 到 8 篇文章（回复文本、图片、语音、视频、链接或地理位置消息时只能有 1 篇），这条有 %1 篇；平台只显示前 8 篇</translation>
    </message>
    <message>
        <source>a news reply carries 1 to 8 articles, this one %1; the platform shows only the first 8</source>
        <translation>图文回复有 1 到 8 篇文章，这条有 %1 篇；平台只显示前 8 篇</translation>
    </message>
    <message>
        <source>a news reply to a text, image, voice, video, link or location message carries 1 article, this one %1; the platform shows only the first 1</source>
        <translation>回复文本、图片、语音、视频、链接或地理位置消息的图文回复只能有 1 篇文章，这条有 %1 篇；平台只显示第 1 篇</translation>
    </message>
    <message>
        <source>Articles/item %1: %2 empty</source>
        <translation>Articles/item %1：%2 为空</translation>
    </message>
    <message>
        <source>Articles/item %1: %2 missing</source>
        <translation>Articles/item %1：缺少 %2</translation>
    </message>
    <message>
        <source>line %1, column %2</source>
        <translation>第 %1 行第 %2 列</translation>
    </message>
    <message>
        <source>the reply is not well-formed XML: %1 (%2)</source>
        <translation>回复不是格式正确的 XML：%1（%2）</translation>
    </message>
    <message>
        <source>the reply has more than %1 KiB before its first element; a passive reply starts with &lt;xml&gt;</source>
        <translation>回复在第一个元素之前就有超过 %1 KiB 的内容；被动回复以 &lt;xml&gt; 开头</translation>
    </message>
    <message>
        <source>the reply carries a DOCTYPE%1 (%2); a passive reply has none, and it is not read any further</source>
        <translation>回复带有 DOCTYPE%1（%2）；被动回复不应带有它，其后的内容不再读取</translation>
    </message>
    <message>
        <source> declaring 1 entity</source>
        <translation>，声明了 1 个实体</translation>
    </message>
    <message>
        <source> declaring %1 entities</source>
        <translation>，声明了 %1 个实体</translation>
    </message>
    <message>
        <source>the reply nests elements more than %1 deep (line %2)</source>
        <translation>回复中元素嵌套超过 %1 层（第 %2 行）</translation>
    </message>
    <message>
        <source>%1 is missing</source>
        <translation>缺少 %1</translation>
    </message>
    <message>
        <source>%1 is empty</source>
        <translation>%1 为空</translation>
    </message>
    <message>
        <source>ToUserName and FromUserName are swapped: a reply goes to the follower %1 and comes from the account %2</source>
        <translation>ToUserName 与 FromUserName 写反了：回复应发给粉丝 %1，发自公众号 %2</translation>
    </message>
    <message>
        <source>ToUserName is %1, expected the follower&apos;s OpenID %2</source>
        <translation>ToUserName 为 %1，应为粉丝的 OpenID %2</translation>
    </message>
    <message>
        <source>FromUserName is %1, expected the account %2</source>
        <translation>FromUserName 为 %1，应为公众号 %2</translation>
    </message>
    <message>
        <source>%1 %2 is not a number</source>
        <translation>%1 的值 %2 不是数字</translation>
    </message>
    <message>
        <source>CreateTime %1 is in milliseconds; the platform expects Unix seconds (%2)</source>
        <translation>CreateTime %1 是毫秒数；平台要求 Unix 秒数（%2）</translation>
    </message>
    <message>
        <source>CreateTime %1 is not a plausible Unix time in seconds (now is %2)</source>
        <translation>CreateTime %1 不是合理的 Unix 秒数时间（现在是 %2）</translation>
    </message>
    <message>
        <source>ArticleCount is %1 but Articles holds %2 item(s)</source>
        <translation>ArticleCount 为 %1，但 Articles 中有 %2 个 item</translation>
    </message>
    <message>
        <source>Articles holds no item; a news reply carries at least 1 article</source>
        <translation>Articles 中没有 item；图文回复至少要带 1 篇文章</translation>
    </message>
    <message>
        <source>MsgType %1 is no passive reply: text, image, voice, video, music, news or transfer_customer_service</source>
        <translation>MsgType %1 不是被动回复的类型：应为 text、image、voice、video、music、news 或 transfer_customer_service</translation>
    </message>
    <message>
        <source>the reply took %1, over the platform&apos;s 5-second deadline: it drops the connection and pushes the message again, and the follower never sees this reply</source>
        <translation>回复耗时 %1，超过了平台的 5 秒时限：平台会断开连接并重新推送这条消息，粉丝看不到这条回复</translation>
    </message>
    <message>
        <source>the reply comes with Content-Encoding: %1; the platform asks for no encoding (it sends no Accept-Encoding) and reads the body as plain XML</source>
        <translation>回复带有 Content-Encoding: %1；平台不要求任何编码（它不发送 Accept-Encoding），会把响应体当作普通 XML 读取</translation>
    </message>
    <message>
        <source>&quot;success&quot; has white space around it; the platform wants exactly &quot;success&quot; or an empty body</source>
        <translation>&quot;success&quot; 前后有空白字符；平台要求恰好是 &quot;success&quot; 或空的响应体</translation>
    </message>
    <message>
        <source>the reply is JSON; a passive reply must be XML (JSON belongs to the customer-service message API)</source>
        <translation>回复是 JSON；被动回复必须是 XML（JSON 是客服消息接口用的）</translation>
    </message>
    <message>
        <source>the reply holds no XML element</source>
        <translation>回复中没有任何 XML 元素</translation>
    </message>
    <message>
        <source>the root element is %1, expected &lt;xml&gt;</source>
        <translation>根元素是 %1，应为 &lt;xml&gt;</translation>
    </message>
</context>
<context>
    <name>ReplyElements</name>
    <message>
        <source> (line %1, column %2)</source>
        <translation>（第 %1 行第 %2 列）</translation>
    </message>
    <message>
        <source>not well-formed XML: %1%2</source>
        <translation>不是格式正确的 XML：%1%2</translation>
    </message>
    <message>
        <source>the reply carries a DOCTYPE%1; it is not read any further, so no entity is ever expanded</source>
        <translation>回复带有 DOCTYPE%1；其后的内容不再读取，因此不会展开任何实体</translation>
    </message>
    <message>
        <source>the reply refers to an undeclared entity%1</source>
        <translation>回复引用了未声明的实体%1</translation>
    </message>
    <message>
        <source>the reply nests elements more than %1 deep%2</source>
        <translation>回复中元素嵌套超过 %1 层%2</translation>
    </message>
</context>
<context>
    <name>Report</name>
    <message>
        <source>malformed status line: %1; a status code has exactly three digits</source>
        <translation>状态行格式错误：%1；状态码应恰好是三位数字</translation>
    </message>
    <message>
        <source>the server&apos;s certificate names another host (%1)</source>
        <translation>服务器的证书属于另一个主机名（%1）</translation>
    </message>
    <message>
        <source>the server&apos;s certificate is not signed by a trusted CA: pass --cacert FILE (%1)</source>
        <translation>服务器的证书不是由受信任的 CA 签发的：请用 --cacert FILE 指定信任的 CA（%1）</translation>
    </message>
    <message>
        <source>push before encryption:</source>
        <translation>加密前的推送：</translation>
    </message>
    <message>
        <source>, which --strict fails</source>
        <translation>，--strict 下判为失败</translation>
    </message>
    <message>
        <source>check: a valid passive reply, with %1 warning(s)%2</source>
        <translation>检查：有效的被动回复，另有 %1 条提醒%2</translation>
    </message>
    <message>
        <source>check: warning: %1</source>
        <translation>检查：提醒：%1</translation>
    </message>
    <message>
        <source>check: error: %1</source>
        <translation>检查：错误：%1</translation>
    </message>
    <message>
        <source>the client will not send this request: %1</source>
        <translation>客户端不会发送这个请求：%1</translation>
    </message>
    <message>
        <source>check: no reply (empty body or &quot;success&quot;), which the platform accepts</source>
        <translation>检查：没有回复（空响应体或 &quot;success&quot;），平台接受这种应答</translation>
    </message>
    <message>
        <source>check: a valid passive reply</source>
        <translation>检查：合法的被动回复</translation>
    </message>
    <message>
        <source>latency min %1, median %2, max %3</source>
        <translation>耗时：最小 %1，中位 %2，最大 %3</translation>
    </message>
    <message>
        <source>%1; %2 slower than the platform&apos;s 5-second deadline</source>
        <translation>%1；其中 %2 次超过了平台的 5 秒时限</translation>
    </message>
    <message>
        <source>send %1 of %2: %3 - slower than the platform&apos;s 5-second deadline</source>
        <translation>第 %1 次发送（共 %2 次）：%3，超过了平台的 5 秒时限</translation>
    </message>
    <message>
        <source>send %1 of %2: %3</source>
        <translation>第 %1 次发送（共 %2 次）：%3</translation>
    </message>
    <message>
        <source>an empty body</source>
        <translation>空的响应体</translation>
    </message>
    <message>
        <source>the error body was cut at %1 bytes; the rest was not read</source>
        <translation>错误正文在 %1 字节处截断，其余部分未读取</translation>
    </message>
</context>
<context>
    <name>ScenarioExpect</name>
    <message>
        <source>check: warning: %1</source>
        <translation>检查：提醒：%1</translation>
    </message>
    <message>
        <source>the reply has no %1</source>
        <translation>回复中没有 %1</translation>
    </message>
    <message>
        <source>got %1 (cut short, longer than the reader keeps)</source>
        <translation>实际为 %1（已截断：超出了读取的长度上限）</translation>
    </message>
    <message>
        <source>got %1</source>
        <translation>实际为 %1</translation>
    </message>
    <message>
        <source>%1: expected %2, %3</source>
        <translation>%1：应为 %2，%3</translation>
    </message>
    <message>
        <source>Content: expected to contain %1, %2</source>
        <translation>Content：应包含 %1，%2</translation>
    </message>
    <message>
        <source>content_matches: %1 is not a regular expression once its variables are filled in: %2</source>
        <translation>content_matches：%1 填入变量后不是合法的正则表达式：%2</translation>
    </message>
    <message>
        <source>Content: expected to match /%1/, %2</source>
        <translation>Content：应匹配 /%1/，%2</translation>
    </message>
    <message>
        <source>articles: expected %1 (Articles/item), got %2</source>
        <translation>文章数：应为 %1（Articles/item），实际为 %2</translation>
    </message>
    <message>
        <source>%1: expected %2, got %3</source>
        <translation>%1：应为 %2，实际为 %3</translation>
    </message>
    <message>
        <source>delivery %1 of %2</source>
        <translation>第 %1 次推送（共 %2 次）</translation>
    </message>
    <message>
        <source>&quot;%1&quot;... (%2 bytes)</source>
        <translation>&quot;%1&quot;...（共 %2 字节）</translation>
    </message>
    <message>
        <source>status: expected %1, got %2 with %3</source>
        <translation>status：应为 %1，实际为 %2，响应体为 %3</translation>
    </message>
    <message>
        <source>time: expected a reply within %1 ms, it took %2</source>
        <translation>耗时：应在 %1 ms 内回复，实际用了 %2</translation>
    </message>
    <message>
        <source>expected no reply (an empty body or &quot;success&quot;), got %1</source>
        <translation>应不回复（空响应体或 &quot;success&quot;），实际为 %1</translation>
    </message>
    <message>
        <source>expected a reply message, got %1</source>
        <translation>应回复一条消息，实际为 %1</translation>
    </message>
    <message>
        <source>expected a reply to check its elements, got %1</source>
        <translation>要检查回复中的元素，须有一条回复消息，实际为 %1</translation>
    </message>
    <message>
        <source>the reply cannot be read: %1</source>
        <translation>无法读取回复：%1</translation>
    </message>
    <message>
        <source>check: %1</source>
        <translation>检查：%1</translation>
    </message>
    <message>
        <source>dedupe once: %1 should carry the reply, got %2</source>
        <translation>dedupe once：%1应带有回复，实际为 %2</translation>
    </message>
    <message>
        <source>dedupe same: %1 expected the reply %2 got, %3, got %4</source>
        <translation>dedupe same：%1应得到与%2相同的回复 %3，实际为 %4</translation>
    </message>
    <message>
        <source>dedupe once: %1 expected an empty body or &quot;success&quot; (the reply went with %2), got %3</source>
        <translation>dedupe once：%1应得到空响应体或 &quot;success&quot;（回复已随%2发出），实际为 %3</translation>
    </message>
    <message>
        <source>capture %1: %2</source>
        <translation>capture %1：%2</translation>
    </message>
    <message>
        <source>capture %1: %2 is longer than %3 bytes</source>
        <translation>capture %1：%2 超过了 %3 字节</translation>
    </message>
</context>
<context>
    <name>ScenarioFile</name>
    <message>
        <source>a mapping</source>
        <translation>映射</translation>
    </message>
    <message>
        <source>a list</source>
        <translation>列表</translation>
    </message>
    <message>
        <source>nothing</source>
        <translation>空值</translation>
    </message>
    <message>
        <source>%1 must be a mapping (key: value lines), not %2</source>
        <translation>%1 必须是映射（若干 key: value 行），而不是 %2</translation>
    </message>
    <message>
        <source>%1: a key must be a plain name</source>
        <translation>%1：键必须是简单的名称</translation>
    </message>
    <message>
        <source>unknown key &quot;%1&quot; in %2; known keys: %3</source>
        <translation>%2 中有未知的键 &quot;%1&quot;；可用的键：%3</translation>
    </message>
    <message>
        <source>&quot;%1&quot; is given twice in %2</source>
        <translation>%2 中的 &quot;%1&quot; 出现了两次</translation>
    </message>
    <message>
        <source>%1 must be a text, not %2</source>
        <translation>%1 必须是文本，而不是 %2</translation>
    </message>
    <message>
        <source>%1 must be a whole number from %2 to %3, not &quot;%4&quot;</source>
        <translation>%1 必须是 %2 到 %3 之间的整数，而不是 &quot;%4&quot;</translation>
    </message>
    <message>
        <source>%1 must be true or false, not &quot;%2&quot;</source>
        <translation>%1 必须是 true 或 false，而不是 &quot;%2&quot;</translation>
    </message>
    <message>
        <source>%1 must be a time such as 5s, 1.5s or 500ms, up to %2s, not &quot;%3&quot;</source>
        <translation>%1 必须是 5s、1.5s 或 500ms 这样的时长，最长 %2s，而不是 &quot;%3&quot;</translation>
    </message>
    <message>
        <source>%1 must be a list, not %2</source>
        <translation>%1 必须是列表，而不是 %2</translation>
    </message>
    <message>
        <source>%1 entries</source>
        <translation>%1 的每一项</translation>
    </message>
    <message>
        <source>cannot read &quot;%1&quot;</source>
        <translation>无法读取 &quot;%1&quot;</translation>
    </message>
    <message>
        <source>&quot;%1&quot; is larger than %2 KiB</source>
        <translation>&quot;%1&quot; 超过了 %2 KiB</translation>
    </message>
    <message>
        <source>the scenario</source>
        <translation>场景</translation>
    </message>
    <message>
        <source>traffic must be platform or window, not &quot;%1&quot;</source>
        <translation>traffic 必须是 platform 或 window，而不是 &quot;%1&quot;</translation>
    </message>
    <message>
        <source>encryption belongs to platform traffic; the window sends plain pushes</source>
        <translation>encryption 只用于 platform 流量；窗口发送的都是明文推送</translation>
    </message>
    <message>
        <source>the scenario has no steps: add &quot;steps:&quot; with at least one step</source>
        <translation>场景中没有步骤：请添加 &quot;steps:&quot;，至少写一个步骤</translation>
    </message>
    <message>
        <source>steps must be a list of steps (lines starting with &quot;- &quot;), not %1</source>
        <translation>steps 必须是步骤列表（以 &quot;- &quot; 开头的若干行），而不是 %1</translation>
    </message>
    <message>
        <source>steps is an empty list: add at least one step</source>
        <translation>steps 是空列表：请至少添加一个步骤</translation>
    </message>
    <message>
        <source>more than %1 steps</source>
        <translation>步骤超过 %1 个</translation>
    </message>
    <message>
        <source>the scenario needs &quot;%1:&quot; (or %2 on the command line)</source>
        <translation>场景需要 &quot;%1:&quot;（或在命令行上用 %2 指定）</translation>
    </message>
    <message>
        <source>encryption needs mode: plain, compat or safe</source>
        <translation>encryption 需要 mode：plain、compat 或 safe</translation>
    </message>
    <message>
        <source>encryption mode must be plain, compat or safe, not &quot;%1&quot;</source>
        <translation>encryption mode 必须是 plain、compat 或 safe，而不是 &quot;%1&quot;</translation>
    </message>
    <message>
        <source>encryption mode %1 needs aes_key (the EncodingAESKey) and appid, in the file or as --aes-key and --appid</source>
        <translation>encryption mode 为 %1 时需要 aes_key（即 EncodingAESKey）和 appid，写在文件中或用 --aes-key 和 --appid 给出</translation>
    </message>
    <message>
        <source>aes_key: %1</source>
        <translation>aes_key：%1</translation>
    </message>
    <message>
        <source>--aes-key: %1</source>
        <translation>--aes-key：%1</translation>
    </message>
    <message>
        <source>appid cannot be empty: it is sealed into every encrypted text</source>
        <translation>appid 不能为空：每段密文中都封有它</translation>
    </message>
    <message>
        <source>%1: %2</source>
        <translation>%1：%2</translation>
    </message>
    <message>
        <source>%1: unknown variable ${%2}; there are ${follower}, ${account}, ${now} and what earlier steps capture</source>
        <translation>%1：未知的变量 ${%2}；可用的有 ${follower}、${account}、${now} 以及之前步骤捕获的变量</translation>
    </message>
    <message>
        <source>a step</source>
        <translation>步骤</translation>
    </message>
    <message>
        <source>step &quot;%1&quot;: </source>
        <translation>步骤 &quot;%1&quot;：</translation>
    </message>
    <message>
        <source>%1unknown push type &quot;%2&quot; (vantrel-send --platform --type list shows them)</source>
        <translation>%1未知的推送类型 &quot;%2&quot;（vantrel-send --platform --type list 可列出全部类型）</translation>
    </message>
    <message>
        <source>%1window traffic sends text, click, subscribe, unsubscribe, image or location, not &quot;%2&quot;</source>
        <translation>%1window 流量只发送 text、click、subscribe、unsubscribe、image 或 location，而不是 &quot;%2&quot;</translation>
    </message>
    <message>
        <source>%1body and fields cannot be combined: the body is sent as it is</source>
        <translation>%1body 和 fields 不能同时使用：body 会原样发送</translation>
    </message>
    <message>
        <source>%1body: %2</source>
        <translation>%1body：%2</translation>
    </message>
    <message>
        <source>%1body file</source>
        <translation>%1body 文件</translation>
    </message>
    <message>
        <source>%1retry needs dedupe: same (every delivery gets the same reply) or once (the first gets it, later ones an empty body or &quot;success&quot;)</source>
        <translation>%1retry 需要 dedupe：same（每次推送都得到相同的回复）或 once（第一次得到回复，之后各次得到空响应体或 &quot;success&quot;）</translation>
    </message>
    <message>
        <source>%1dedupe must be same or once, not &quot;%2&quot;</source>
        <translation>%1dedupe 必须是 same 或 once，而不是 &quot;%2&quot;</translation>
    </message>
    <message>
        <source>%1dedupe needs retry: N, the number of deliveries</source>
        <translation>%1dedupe 需要 retry: N（推送次数）</translation>
    </message>
    <message>
        <source>%1retry_spacing needs retry: N</source>
        <translation>%1retry_spacing 需要 retry: N</translation>
    </message>
    <message>
        <source>%1capture must map names to element paths, e.g. {order: Content}, not %2</source>
        <translation>%1capture 必须把变量名映射到元素路径，如 {order: Content}，而不是 %2</translation>
    </message>
    <message>
        <source>%1capture name</source>
        <translation>%1capture 的变量名</translation>
    </message>
    <message>
        <source>%1capture: &quot;%2&quot; is not a variable name (letters, digits and _)</source>
        <translation>%1capture：&quot;%2&quot; 不是合法的变量名（只能由字母、数字和 _ 组成）</translation>
    </message>
    <message>
        <source>%1capture: ${%2} is built in</source>
        <translation>%1capture：${%2} 是内置变量</translation>
    </message>
    <message>
        <source>%1fields must map element names to values, not %2</source>
        <translation>%1fields 必须把元素名映射到取值，而不是 %2</translation>
    </message>
    <message>
        <source>%1field name</source>
        <translation>%1字段名</translation>
    </message>
    <message>
        <source>%1field %2</source>
        <translation>%1字段 %2</translation>
    </message>
    <message>
        <source>%1window traffic has the fields content, x and y, not &quot;%2&quot;</source>
        <translation>%1window 流量只有 content、x 和 y 三个字段，没有 &quot;%2&quot;</translation>
    </message>
    <message>
        <source>%1: &quot;%2&quot; is not an element path such as Content or Articles/item/Title</source>
        <translation>%1：&quot;%2&quot; 不是元素路径（应形如 Content 或 Articles/item/Title）</translation>
    </message>
    <message>
        <source>%1reply must be none (an empty body or &quot;success&quot;) or message, not &quot;%2&quot;</source>
        <translation>%1reply 必须是 none（空响应体或 &quot;success&quot;）或 message，而不是 &quot;%2&quot;</translation>
    </message>
    <message>
        <source>%1%2: not a regular expression: %3 at offset %4</source>
        <translation>%1%2：不是合法的正则表达式：%3（位于偏移 %4 处）</translation>
    </message>
    <message>
        <source>%1elements must map element paths to values, not %2</source>
        <translation>%1elements 必须把元素路径映射到取值，而不是 %2</translation>
    </message>
    <message>
        <source>%1check takes clean (nothing the platform would reject), not &quot;%2&quot;</source>
        <translation>%1check 只能是 clean（没有平台会拒绝的内容），而不是 &quot;%2&quot;</translation>
    </message>
    <message>
        <source>%1within must be above 0</source>
        <translation>%1within 必须大于 0</translation>
    </message>
    <message>
        <source>%1reply: none cannot be combined with checks of the reply&apos;s elements</source>
        <translation>%1reply: none 不能与对回复元素的检查同时使用</translation>
    </message>
    <message>
        <source>the file is empty; a scenario has server, token, follower, account and steps</source>
        <translation>文件为空；场景应包含 server、token、follower、account 和 steps</translation>
    </message>
    <message>
        <source>not valid YAML: %1</source>
        <translation>不是有效的 YAML：%1</translation>
    </message>
    <message>
        <source>step </source>
        <translation>步骤 </translation>
    </message>
    <message>
        <source>%1 needs api: at the top of the scenario</source>
        <translation>%1 需要在场景顶部写 api:</translation>
    </message>
    <message>
        <source>%1 needs the API the run starts itself; a running vantrel-api is not steered from here</source>
        <translation>%1 需要由本次运行自行启动的接口；无法从这里操控正在运行的 vantrel-api</translation>
    </message>
    <message>
        <source>%1a scan&apos;s push is delivered by the API, which keeps only the reply&apos;s status: expect status and api only</source>
        <translation>%1扫码的推送由接口发出，只保留回复的状态：expect 只能写 status 和 api</translation>
    </message>
    <message>
        <source>%1api_faults: &quot;%2&quot;: %3</source>
        <translation>%1api_faults：“%2”：%3</translation>
    </message>
    <message>
        <source>%1expect api needs api: at the top of the scenario, the local API the server calls</source>
        <translation>%1expect api 需要在场景顶部写 api:，即服务器调用的本地接口</translation>
    </message>
    <message>
        <source>%1needs buttons (the top-level names, in order) or keys (keys the menu must have)</source>
        <translation>%1需要 buttons（一级按钮的名称，按顺序）或 keys（菜单必须含有的键）</translation>
    </message>
    <message>
        <source>%1scan sends the API&apos;s own push: it cannot be combined with %2</source>
        <translation>%1scan 发送接口自己的推送：不能与 %2 同用</translation>
    </message>
    <message>
        <source>api attach: name the state file (--state) of the running vantrel-api</source>
        <translation>api attach：请写出正在运行的 vantrel-api 的状态文件（--state）</translation>
    </message>
    <message>
        <source>api listen must be HOST:PORT (PORT 0: any free port), not &quot;%1&quot;</source>
        <translation>api listen 必须是 HOST:PORT（PORT 为 0：任一空闲端口），而不是“%1”</translation>
    </message>
    <message>
        <source>api needs appid: the AppID your server asks tokens for</source>
        <translation>api 需要 appid：你的服务器用来获取 token 的 AppID</translation>
    </message>
    <message>
        <source>api needs the AppSecret: set VANTREL_APP_SECRET or give secret_file: FILE</source>
        <translation>api 需要 AppSecret：请设置 VANTREL_APP_SECRET，或写 secret_file: FILE</translation>
    </message>
    <message>
        <source>api: %1 belongs to an API the run starts; with attach: the running vantrel-api has its own</source>
        <translation>api：%1 属于本次运行启动的接口；使用 attach: 时，正在运行的 vantrel-api 有自己的设置</translation>
    </message>
    <message>
        <source>%1api_window takes closed (the follower&apos;s 48 hours are over), not &quot;%2&quot;</source>
        <translation>%1api_window 只能是 closed（粉丝的 48 小时已过），而不是“%2”</translation>
    </message>
</context>
<context>
    <name>ScenarioOutput</name>
    <message>
        <source>... (%1 bytes in all)</source>
        <translation>...（共 %1 字节）</translation>
    </message>
    <message>
        <source>reply: %1</source>
        <translation>回复：%1</translation>
    </message>
    <message>
        <source>push before encryption:</source>
        <translation>加密前的推送：</translation>
    </message>
    <message>
        <source>request:</source>
        <translation>请求：</translation>
    </message>
    <message>
        <source>scenario %1 (%2): 1 step to %3</source>
        <translation>场景 %1（%2）：1 个步骤，发往 %3</translation>
    </message>
    <message>
        <source>scenario %1 (%2): %3 steps to %4</source>
        <translation>场景 %1（%2）：%3 个步骤，发往 %4</translation>
    </message>
    <message>
        <source>%1 passed, %2 failed, %3 could not run, %4 skipped (%5)</source>
        <translation>%1 个通过，%2 个失败，%3 个无法运行，%4 个跳过（%5）</translation>
    </message>
    <message>
        <source>API calls:</source>
        <translation>接口调用：</translation>
    </message>
</context>
<context>
    <name>ScenarioRun</name>
    <message>
        <source>not run: it needs ${%1}, which an earlier step did not capture</source>
        <translation>未运行：需要 ${%1}，但之前的步骤没有捕获到它</translation>
    </message>
    <message>
        <source>the client will not send this request: %1</source>
        <translation>客户端不会发送这个请求：%1</translation>
    </message>
    <message>
        <source>delivery %1 of %2: </source>
        <translation>第 %1 次推送（共 %2 次）：</translation>
    </message>
    <message>
        <source>%1no reply within %2 ms</source>
        <translation>%1%2 ms 内没有回复</translation>
    </message>
    <message>
        <source>no reply within %1 ms to any of the %2 deliveries: the platform drops the connection, and the follower sees nothing</source>
        <translation>%2 次推送都没有在 %1 ms 内收到回复：平台会断开连接，粉丝什么也看不到</translation>
    </message>
    <message>
        <source>no reply within %1 ms: the platform drops the connection, and the follower sees nothing</source>
        <translation>%1 ms 内没有回复：平台会断开连接，粉丝什么也看不到</translation>
    </message>
    <message>
        <source>not run: the server could not be reached</source>
        <translation>未运行：无法连接到服务器</translation>
    </message>
    <message>
        <source>not run: the local API could not start</source>
        <translation>未运行：本地接口无法启动</translation>
    </message>
    <message>
        <source>scan: %1</source>
        <translation>scan：%1</translation>
    </message>
    <message>
        <source>scan: latest: the server has created no QR code</source>
        <translation>scan: latest：服务器还没有创建二维码</translation>
    </message>
    <message>
        <source>scan: the API sent no push to the server</source>
        <translation>scan：接口没有向服务器发送推送</translation>
    </message>
    <message>
        <source>the %1 push: status expected %2, got %3 %4</source>
        <translation>%1 推送：状态应为 %2，实际为 %3 %4</translation>
    </message>
    <message>
        <source>the platform&apos;s API for %1 at %2, on loopback only</source>
        <translation>%1 的平台接口位于 %2，仅限本机回环地址</translation>
    </message>
    <message>
        <source>the platform&apos;s API for %1 at %2, reachable from other machines</source>
        <translation>%1 的平台接口位于 %2，其他机器也可访问</translation>
    </message>
</context>
<context>
    <name>ScenarioVariables</name>
    <message>
        <source>&quot;${&quot; without a closing &quot;}&quot; (write $${ for a literal ${)</source>
        <translation>&quot;${&quot; 缺少对应的 &quot;}&quot;（字面的 ${ 请写作 $${）</translation>
    </message>
    <message>
        <source>&quot;${%1}&quot; is not a variable name (letters, digits and _)</source>
        <translation>&quot;${%1}&quot; 不是合法的变量名（只能由字母、数字和 _ 组成）</translation>
    </message>
</context>
<context>
    <name>SendRun</name>
    <message>
        <source>verify: failed: status %1 with %2; a passing server answers 200 with echostr</source>
        <translation>验证：未通过：状态 %1，响应体为 %2；能通过验证的服务器应以 200 返回 echostr</translation>
    </message>
    <message>
        <source>verify: failed: status %1, expected exactly echostr &quot;%2&quot;, got %3</source>
        <translation>验证：未通过：状态 %1，应恰好返回 echostr &quot;%2&quot;，实际为 %3</translation>
    </message>
    <message>
        <source>echostr with white space around it</source>
        <translation>前后带空白字符的 echostr</translation>
    </message>
    <message>
        <source>verify: the server echoed echostr</source>
        <translation>验证：服务器原样返回了 echostr</translation>
    </message>
    <message>
        <source>verify: failed: the server accepts forged signatures: it echoed echostr to a handshake whose signature is wrong</source>
        <translation>验证：未通过：服务器接受伪造的签名：它对签名错误的验证请求也返回了 echostr</translation>
    </message>
    <message>
        <source>verify: passed: the server refused a handshake with a forged signature (%1)</source>
        <translation>验证：通过：服务器拒绝了伪造签名的验证请求（%1）</translation>
    </message>
    <message>
        <source>no server URL: pass --url, or save one in the vantrel window (config.ini beside vantrel-send)</source>
        <translation>没有服务器 URL：请用 --url 指定，或在 vantrel 窗口中保存一个（保存在 vantrel-send 旁的 config.ini）</translation>
    </message>
</context>
<context>
    <name>ReportFile</name>
    <message>
        <source>%1: &quot;%2&quot; is a symbolic link in a folder others can write to (like /tmp), so it is not written; remove the link or choose another name</source>
        <translation>%1：&quot;%2&quot; 是他人也能写入的目录（如 /tmp）中的符号链接，因此不写入；请删除该链接或换一个文件名</translation>
    </message>
    <message>
        <source>%1: &quot;%2&quot; is not a file, so it is not replaced</source>
        <translation>%1：&quot;%2&quot; 不是文件，因此不替换</translation>
    </message>
    <message>
        <source>%1: cannot write &quot;%2&quot;: %3</source>
        <translation>%1：无法写入 &quot;%2&quot;：%3</translation>
    </message>
</context>
<context>
    <name>SecretFile</name>
    <message>
        <source>%1: cannot read &quot;%2&quot;</source>
        <translation>%1：无法读取 &quot;%2&quot;</translation>
    </message>
    <message>
        <source>%1: &quot;%2&quot; is empty</source>
        <translation>%1：&quot;%2&quot; 是空的</translation>
    </message>
    <message>
        <source>%1: other users can read &quot;%2&quot;; make it readable by you only (chmod 600)</source>
        <translation>%1：其他用户可以读取 &quot;%2&quot;；请改为只有你能读取（chmod 600）</translation>
    </message>
</context>
<context>
    <name>Notices</name>
    <message>
        <source>failed: the HTTPS connection failed (an untrusted certificate, a host name that does not match, or a failed handshake)</source>
        <translation>提交失败：HTTPS 连接失败（证书不受信任、主机名不符或加密握手出错）</translation>
    </message>
    <message>
        <source>failed: an error while talking to the server</source>
        <translation>提交失败：与服务器通信时出错</translation>
    </message>
    <message>
        <source>failed: the server&apos;s reply is too large</source>
        <translation>提交失败：服务器返回的结果过大</translation>
    </message>
    <message>
        <source>failed: the server closed the connection without a reply</source>
        <translation>提交失败：服务器未返回结果就关闭了连接</translation>
    </message>
    <message>
        <source>failed: the server did not answer in time</source>
        <translation>提交失败：服务器响应超时</translation>
    </message>
    <message>
        <source>not sent: cannot connect to the server</source>
        <translation>提交失败：无法连接服务器</translation>
    </message>
    <message>
        <source>not sent: cannot connect to the server (connection refused)</source>
        <translation>提交失败：无法连接服务器（连接被拒绝）</translation>
    </message>
    <message>
        <source>not sent: the server was not found (its name does not resolve)</source>
        <translation>提交失败：找不到服务器（域名无法解析）</translation>
    </message>
    <message>
        <source>not sent: the server address is wrong (a control character, or a host name or port that cannot be read)</source>
        <translation>提交失败：服务器地址有误（含控制字符，或主机名、端口无法识别）</translation>
    </message>
    <message>
        <source>not sent: only server addresses starting with http:// are supported (not https)</source>
        <translation>提交失败：只支持 http:// 开头的服务器地址（不支持 https）</translation>
    </message>
    <message>
        <source>not sent: unknown error</source>
        <translation>提交失败：未知错误</translation>
    </message>
    <message>
        <source>the server answered with an error</source>
        <translation>服务器发生错误！</translation>
    </message>
    <message>
        <source>sent, but the reply is empty</source>
        <translation>已提交信息，但返回结果为空！</translation>
    </message>
    <message>
        <source>the location is empty: give a location</source>
        <translation>位置信息为空，请输入位置信息</translation>
    </message>
    <message>
        <source>the menu event is empty; nothing was sent: give a menu event</source>
        <translation>菜单事件为空，您的信息没有提交，请输入菜单事件</translation>
    </message>
    <message>
        <source>the keyword is empty; nothing was sent: give a keyword</source>
        <translation>关键字为空，您的信息没有提交，请输入关键字</translation>
    </message>
</context>
<context>
    <name>ScenarioApi</name>
    <message>
        <source>api: cannot open the state file %1: %2</source>
        <translation>api：无法打开状态文件 %1：%2</translation>
    </message>
    <message>
        <source>api: cannot serve: %1</source>
        <translation>api：无法提供服务：%1</translation>
    </message>
</context>
<context>
    <name>ScenarioApiExpect</name>
    <message>
        <source> containing %1</source>
        <translation>，内容包含 %1</translation>
    </message>
    <message>
        <source> matching /%1/</source>
        <translation>，内容匹配 /%1/</translation>
    </message>
    <message>
        <source> of template %1</source>
        <translation>，模板为 %1</translation>
    </message>
    <message>
        <source> of type %1</source>
        <translation>，类型为 %1</translation>
    </message>
    <message>
        <source> with content %1</source>
        <translation>，内容为 %1</translation>
    </message>
    <message>
        <source> with the buttons %1</source>
        <translation>，按钮为 %1</translation>
    </message>
    <message>
        <source> with the keys %1</source>
        <translation>，含键 %1</translation>
    </message>
    <message>
        <source>menu</source>
        <translation>菜单</translation>
    </message>
    <message>
        <source>message/custom/send to %1</source>
        <translation>发给 %1 的 message/custom/send</translation>
    </message>
    <message>
        <source>message/template/send to %1</source>
        <translation>发给 %1 的 message/template/send</translation>
    </message>
    <message>
        <source>no %1 within %2</source>
        <translation>%2 内没有%1</translation>
    </message>
    <message>
        <source>the menu has the buttons %1 and the keys %2</source>
        <translation>菜单的按钮为 %1，键为 %2</translation>
    </message>
    <message>
        <source>the server made no API call</source>
        <translation>服务器没有调用任何接口</translation>
    </message>
    <message>
        <source>the server made these calls:</source>
        <translation>服务器调用了这些接口：</translation>
    </message>
    <message>
        <source>there is no menu</source>
        <translation>没有菜单</translation>
    </message>
</context>
<context>
    <name>ApiPanel</name>
    <message>
        <source>Local API</source>
        <translation>本地平台接口</translation>
    </message>
    <message>
        <source>HOST:PORT; loopback unless you name another address. Port 0: any free port</source>
        <translation>主机:端口；除非填写其他地址，只监听本机回环地址。端口 0：任选一个空闲端口</translation>
    </message>
    <message>
        <source>The AppID your server fetches its token with</source>
        <translation>开发者服务器获取 access_token 时用的 AppID</translation>
    </message>
    <message>
        <source>The AppSecret your server fetches its token with; kept in config.ini only</source>
        <translation>开发者服务器获取 access_token 时用的 AppSecret；只保存在 config.ini 中</translation>
    </message>
    <message>
        <source>SQLite file of followers, tokens, menu, media and calls; :memory: keeps nothing</source>
        <translation>保存粉丝、令牌、菜单、素材和调用记录的 SQLite 文件；:memory: 表示不保存</translation>
    </message>
    <message>
        <source>Browse…</source>
        <translation>浏览…</translation>
    </message>
    <message>
        <source>Choose the state file</source>
        <translation>选择状态文件</translation>
    </message>
    <message>
        <source>Listen address</source>
        <translation>监听地址</translation>
    </message>
    <message>
        <source>State file</source>
        <translation>状态文件</translation>
    </message>
    <message>
        <source>Start</source>
        <translation>启动</translation>
    </message>
    <message>
        <source>Serve the platform&apos;s API</source>
        <translation>在本机提供平台接口</translation>
    </message>
    <message>
        <source>Stop</source>
        <translation>停止</translation>
    </message>
    <message>
        <source>Stop serving</source>
        <translation>停止提供平台接口</translation>
    </message>
    <message>
        <source>Point your SDK&apos;s API base at this address</source>
        <translation>把 SDK 的接口地址设为这个地址</translation>
    </message>
    <message>
        <source>Copy</source>
        <translation>复制</translation>
    </message>
    <message>
        <source>Copy the base URL</source>
        <translation>复制接口地址</translation>
    </message>
    <message>
        <source>Base URL</source>
        <translation>接口地址</translation>
    </message>
    <message>
        <source>PATH:KIND[:next=N|rate=R][:ms=M]; KIND busy (-1), quota (45009), slow or drop; PATH * for every endpoint</source>
        <translation>路径:类型[:next=N|rate=R][:ms=M]；类型为 busy（-1）、quota（45009）、slow 或 drop；路径 * 表示所有接口</translation>
    </message>
    <message>
        <source>Add</source>
        <translation>添加</translation>
    </message>
    <message>
        <source>Add this fault</source>
        <translation>添加这个故障</translation>
    </message>
    <message>
        <source>Clear faults</source>
        <translation>清除故障</translation>
    </message>
    <message>
        <source>Answer every call normally again</source>
        <translation>恢复正常应答所有调用</translation>
    </message>
    <message>
        <source>Fault</source>
        <translation>故障</translation>
    </message>
    <message>
        <source>Faults added</source>
        <translation>已添加的故障</translation>
    </message>
    <message>
        <source>Calls</source>
        <translation>调用记录</translation>
    </message>
    <message>
        <source>Time</source>
        <translation>时间</translation>
    </message>
    <message>
        <source>Method</source>
        <translation>方法</translation>
    </message>
    <message>
        <source>Path</source>
        <translation>路径</translation>
    </message>
    <message>
        <source>Request and reply</source>
        <translation>请求和回复</translation>
    </message>
    <message>
        <source>Not started: %1</source>
        <translation>未启动：%1</translation>
    </message>
    <message>
        <source>the listen address is not HOST:PORT</source>
        <translation>监听地址不是“主机:端口”的形式</translation>
    </message>
    <message>
        <source>AppID and AppSecret are both needed</source>
        <translation>需要填写 AppID 和 AppSecret</translation>
    </message>
    <message>
        <source>cannot open the state file %1: %2</source>
        <translation>无法打开状态文件 %1：%2</translation>
    </message>
    <message>
        <source>Serving at %1, on loopback only</source>
        <translation>平台接口已在 %1 提供，仅限本机回环地址</translation>
    </message>
    <message>
        <source>Serving at %1, reachable from other machines</source>
        <translation>平台接口已在 %1 提供，其他机器也可访问</translation>
    </message>
    <message>
        <source>Stopped</source>
        <translation>已停止</translation>
    </message>
    <message>
        <source>the local API is not running</source>
        <translation>本地平台接口没有启动</translation>
    </message>
    <message>
        <source>Fault not added: %1</source>
        <translation>故障未添加：%1</translation>
    </message>
    <message>
        <source>Fault added: %1</source>
        <translation>已添加故障：%1</translation>
    </message>
    <message>
        <source>Reply (HTTP %1):</source>
        <translation>回复（HTTP %1）：</translation>
    </message>
</context>
<context>
    <name>ConversationPane</name>
    <message>
        <source>Template message</source>
        <translation>模板消息</translation>
    </message>
    <message>
        <source>Customer-service message</source>
        <translation>客服消息</translation>
    </message>
    <message>
        <source>%1, %2 ms after the push</source>
        <translation>%1 · 推送后 %2 毫秒</translation>
    </message>
    <message>
        <source>%1, %2 s after the push</source>
        <translation>%1 · 推送后 %2 秒</translation>
    </message>
    <message>
        <source>Follower</source>
        <translation>粉丝</translation>
    </message>
    <message>
        <source>Whose chat: one for each FromUserName</source>
        <translation>显示哪位粉丝的对话：每个 FromUserName 一个</translation>
    </message>
    <message>
        <source>QR code</source>
        <translation>二维码</translation>
    </message>
    <message>
        <source>The QR codes your server created</source>
        <translation>开发者服务器创建的二维码</translation>
    </message>
    <message>
        <source>Scan</source>
        <translation>扫码</translation>
    </message>
    <message>
        <source>The follower scans it: the platform pushes SCAN (or subscribe)</source>
        <translation>粉丝扫描这个二维码：平台推送 SCAN（或 subscribe）事件</translation>
    </message>
    <message>
        <source>scene %1</source>
        <translation>场景 %1</translation>
    </message>
    <message>
        <source>Keyboard</source>
        <translation>键盘</translation>
    </message>
    <message>
        <source>[Template message]</source>
        <translation>[模板消息]</translation>
    </message>
</context>
<context>
    <name>AdvancedWindow</name>
    <message>
        <source>Push and API</source>
        <translation>推送和平台接口</translation>
    </message>
    <message>
        <source>Platform API</source>
        <translation>平台接口</translation>
    </message>
    <message>
        <source>%1 scanned the QR code</source>
        <translation>%1 扫描了二维码</translation>
    </message>
    <message>
        <source>Not scanned: %1</source>
        <translation>未扫码：%1</translation>
    </message>
    <message>
        <source>an exchange is still running</source>
        <translation>还有交换在进行</translation>
    </message>
</context>
<context>
    <name>ChatPreview</name>
    <message>
        <source>[News]</source>
        <translation>[图文]</translation>
    </message>
    <message>
        <source>The follower&apos;s message</source>
        <translation>粉丝发的消息</translation>
    </message>
    <message>
        <source>Picture</source>
        <translation>图片</translation>
    </message>
</context>
</TS>
