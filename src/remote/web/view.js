"use strict";
(function () {
  let token = "";
  const grid = document.getElementById("lines");
  const status = document.getElementById("connection");

  function element(tag, text, className) {
    const node = document.createElement(tag);
    if (text !== undefined) node.textContent = text;
    if (className) node.className = className;
    return node;
  }

  function toLogin() {
    window.location.replace("/login");
  }

  function buildGrid(count) {
    grid.replaceChildren();
    for (let line = 1; line <= count; ++line) {
      const cell = element("figure", undefined, "line");
      cell.id = "line" + line;
      const picture = element("img");
      picture.alt = "第" + line + "路";
      picture.dataset.line = String(line);
      const caption = element("figcaption", "第" + line + "路");
      cell.append(picture, caption);
      grid.append(cell);
    }
  }

  function showLines(lines) {
    for (const state of lines) {
      const cell = document.getElementById("line" + state.line);
      if (!cell) continue;
      const picture = cell.querySelector("img");
      const caption = cell.querySelector("figcaption");
      let text = "第" + state.line + "路：" + (state.text || (state.open ? "正在监控" : "未打开"));
      if (state.recording) text += " · 正在录像";
      caption.textContent = text;
      cell.classList.toggle("recording", !!state.recording);
      cell.dataset.open = state.open ? "1" : "";
      if (state.open) streamPictures();
      else showPicture(picture, "");
    }
  }

  // Shows `url` (a blob: URL of ours, or "" for none) in `picture`, and
  // lets the picture it showed go.
  function showPicture(picture, url) {
    const old = picture.getAttribute("src") || "";
    if (url) picture.src = url;
    else picture.removeAttribute("src");
    if (old.startsWith("blob:")) URL.revokeObjectURL(old);
  }

  // Where the first empty line ("\r\n\r\n") of `bytes` starts; -1: none yet.
  function headEnd(bytes) {
    for (let i = 0; i + 3 < bytes.length; ++i) {
      if (bytes[i] === 13 && bytes[i + 1] === 10 && bytes[i + 2] === 13 && bytes[i + 3] === 10)
        return i;
    }
    return -1;
  }

  // Reads the multipart stream of every line: each part's head names its
  // line (X-Line) and its JPEG's length (Content-Length).
  async function readPictures(reader) {
    const decoder = new TextDecoder();
    let buffer = new Uint8Array(0);
    for (;;) {
      const { done, value } = await reader.read();
      if (done) return;
      const joined = new Uint8Array(buffer.length + value.length);
      joined.set(buffer);
      joined.set(value, buffer.length);
      buffer = joined;
      for (;;) {
        const end = headEnd(buffer);
        if (end < 0) break;
        const head = decoder.decode(buffer.subarray(0, end));
        const length = Number((/Content-Length: *(\d+)/i.exec(head) || [])[1] || 0);
        const line = Number((/X-Line: *(\d+)/i.exec(head) || [])[1] || 0);
        if (buffer.length < end + 4 + length) break;
        const jpeg = buffer.slice(end + 4, end + 4 + length);
        buffer = buffer.slice(end + 4 + length);
        const cell = document.getElementById("line" + line);
        if (length > 0 && cell && cell.dataset.open)
          showPicture(cell.querySelector("img"),
                      URL.createObjectURL(new Blob([jpeg], { type: "image/jpeg" })));
      }
    }
  }

  // All lines' pictures come in one stream: a browser keeps at most six
  // connections to one server, and six streams of their own would leave
  // none for the events and the downloads. Taken up again when it ends.
  let streaming = false;
  async function streamPictures() {
    if (streaming) return;
    streaming = true;
    try {
      const answer = await fetch("/stream?line=all", { credentials: "same-origin" });
      if (answer.ok) await readPictures(answer.body.getReader());
    } catch (e) {
      // The events say when the connection is gone.
    }
    streaming = false;
    setTimeout(function () {
      if (document.querySelector("[data-open='1']")) streamPictures();
    }, 2000);
  }

  function timeText(iso) {
    const date = new Date(iso);
    return isNaN(date) ? iso : date.toLocaleString("zh-CN");
  }

  function addAlarm(alarm, first) {
    const list = document.getElementById("alarms");
    const item = element("li", timeText(alarm.time) + "  第" + alarm.line + "路报警");
    if (first) list.prepend(item);
    else list.append(item);
  }

  function listen() {
    const events = new EventSource("/events");
    events.addEventListener("lines", function (event) {
      status.textContent = "";
      showLines(JSON.parse(event.data));
    });
    events.addEventListener("alarms", function (event) {
      const list = document.getElementById("alarms");
      list.replaceChildren();
      const alarms = JSON.parse(event.data);
      for (let i = alarms.length - 1; i >= 0; --i) addAlarm(alarms[i], false);
      if (alarms.length === 0) list.append(element("li", "没有报警"));
    });
    events.addEventListener("alarm", function (event) {
      const list = document.getElementById("alarms");
      if (list.children.length === 1 && list.children[0].textContent === "没有报警")
        list.replaceChildren();
      addAlarm(JSON.parse(event.data), true);
    });
    events.onerror = function () {
      status.textContent = "与电脑的连接中断，正在重新连接…";
      fetch("/api/session", { credentials: "same-origin" }).then(function (answer) {
        if (answer.status === 401) toLogin();
      }).catch(function () {});
    };
  }

  function fileList(id, files, kind) {
    const list = document.getElementById(id);
    list.replaceChildren();
    if (files.length === 0) list.append(element("li", "没有文件"));
    for (const file of files) {
      const item = element("li");
      const link = element("a", file.name);
      link.href = "/download?kind=" + kind + "&name=" + encodeURIComponent(file.name);
      if (kind !== "photo") link.download = "";
      const size = element("span", " " + (file.size / 1048576).toFixed(1) + " MB", "size");
      item.append(link, size);
      list.append(item);
    }
  }

  async function loadFiles() {
    const answer = await fetch("/api/files", { credentials: "same-origin" });
    if (answer.status === 401) return toLogin();
    const files = await answer.json();
    fileList("stores", files.stores, "store");
    fileList("recordings", files.recordings, "recording");
    fileList("photos", files.photos, "photo");
  }

  async function start() {
    const answer = await fetch("/api/session", { credentials: "same-origin" });
    if (answer.status === 401) return toLogin();
    const session = await answer.json();
    token = session.token;
    buildGrid(session.lines);
    listen();
    loadFiles();
  }

  document.getElementById("refresh").addEventListener("click", loadFiles);
  document.getElementById("logout").addEventListener("click", async function () {
    await fetch("/logout", {
      method: "POST",
      credentials: "same-origin",
      headers: { "X-Form-Token": token },
    });
    toLogin();
  });
  start();
})();
