"use strict";
(function () {
  const form = document.getElementById("login");
  const message = document.getElementById("message");
  form.addEventListener("submit", async function (event) {
    event.preventDefault();
    message.textContent = "正在登录…";
    const body = new URLSearchParams();
    body.set("password", document.getElementById("password").value);
    try {
      const answer = await fetch("/login", {
        method: "POST",
        body: body,
        credentials: "same-origin",
        headers: { "Content-Type": "application/x-www-form-urlencoded" },
      });
      if (answer.ok) {
        window.location.replace("/");
        return;
      }
      if (answer.status === 429) {
        const seconds = answer.headers.get("Retry-After") || "?";
        message.textContent = "密码错误次数太多，请 " + seconds + " 秒后再试。";
      } else if (answer.status === 401) {
        message.textContent = "密码错误。";
      } else {
        message.textContent = "登录失败（" + answer.status + "）。";
      }
    } catch (error) {
      message.textContent = "无法连接到电脑。";
    }
  });
})();
