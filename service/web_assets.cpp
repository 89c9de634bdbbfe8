// The web host's one style sheet and one script.
#include "service/web_pages.h"

namespace service::web {

// The :root custom properties hold the palette the rules read. A page can set --tone on .hero to
// change its gradient, which falls back to the brand colour. word-break: keep-all keeps Korean
// words whole when lines wrap. #toast stays hidden, shifted down, until the script gives it the
// class "show". .cardplay appears only while its .card is hovered.
const char* const kStyleSheet = R"CSS(:root {
  --ink: #1f1b2e; --soft: #6b6680; --line: #e7e4f0; --bg: #faf9fd; --card: #fff;
  --brand: #5b3df5; --brand-dark: #4328d6; --brand-soft: #efebff; --warn: #d6336c;
}
* { box-sizing: border-box; }
html, body { margin: 0; }
body { font: 14px/1.55 "Noto Sans CJK KR", "Noto Sans KR", "Malgun Gothic", "Apple SD Gothic Neo", sans-serif;
       color: var(--ink); background: var(--bg); word-break: keep-all; overflow-wrap: break-word; }
a { color: inherit; text-decoration: none; }
a:hover { color: var(--brand); }
header.top { position: sticky; top: 0; z-index: 5; display: flex; align-items: center; gap: 14px; padding: 10px 20px;
             background: rgba(255,255,255,.96); border-bottom: 1px solid var(--line); }
.logo { font-weight: 800; font-size: 19px; letter-spacing: -.5px; display: flex; align-items: center; gap: 8px;
        white-space: nowrap; flex: none; }
.logo .mark { display: inline-grid; place-items: center; width: 30px; height: 30px; border-radius: 9px; color: #fff;
              background: linear-gradient(135deg, #7b5cff, #5b3df5 55%, #c13cf0); font-size: 17px; }
header nav { display: flex; gap: 2px; flex: none; }
header nav a { padding: 6px 10px; border-radius: 8px; color: var(--soft); font-weight: 600; white-space: nowrap; }
header nav a.on, header nav a:hover { color: var(--brand); background: var(--brand-soft); }
form.search { margin-left: auto; display: flex; flex: 0 1 280px; min-width: 120px; }
form.search input { flex: 1 1 auto; min-width: 0; width: 100%; padding: 7px 12px; border: 1px solid var(--line); border-right: 0;
                    border-radius: 18px 0 0 18px; background: #f5f3fa; font: inherit; outline: none; }
form.search input:focus { border-color: var(--brand); background: #fff; }
form.search button { border-radius: 0 18px 18px 0; white-space: nowrap; flex: none; }
.member { display: flex; align-items: center; gap: 8px; white-space: nowrap; }
.member .who { font-weight: 700; }
main { max-width: 1040px; margin: 0 auto; padding: 24px 28px 40px; }
h1 { font-size: 26px; margin: 4px 0 8px; letter-spacing: -.5px; }
h2 { font-size: 18px; margin: 30px 0 12px; display: flex; align-items: baseline; gap: 12px; }
h2 .more { font-size: 13px; font-weight: 500; color: var(--soft); margin-left: auto; }
.lead { color: var(--soft); margin: 0 0 14px; }
.note, .small { color: var(--soft); font-size: 12px; }
.eyebrow { margin: 0; color: var(--brand); font-weight: 700; font-size: 12px; letter-spacing: .5px; }
.meta { color: var(--soft); }
.row { display: flex; gap: 8px; flex-wrap: wrap; align-items: center; margin: 12px 0; }
button, .button { display: inline-flex; align-items: center; gap: 4px; padding: 7px 14px; border: 1px solid var(--line);
                  border-radius: 8px; background: #fff; color: var(--ink); font: inherit; font-weight: 600;
                  cursor: pointer; }
button:hover, .button:hover { border-color: var(--brand); color: var(--brand); }
button:disabled { opacity: .35; cursor: default; }
.primary { background: var(--brand); border-color: var(--brand); color: #fff; }
.primary:hover { background: var(--brand-dark); color: #fff; }
button.link { border: 0; background: none; padding: 4px 6px; color: var(--brand); }
.wide { width: 100%; justify-content: center; padding: 10px; }
.hero { display: flex; gap: 28px; align-items: center; padding: 24px; border-radius: 16px; color: #fff;
        background: linear-gradient(120deg, var(--tone, #5b3df5), #1f1b2e 120%); }
.hero .eyebrow { color: rgba(255,255,255,.8); }
.hero h1 { font-size: 30px; }
.hero .button, .hero button:not(.primary) { background: rgba(255,255,255,.15); border-color: rgba(255,255,255,.35); color: #fff; }
.hero .primary { background: #fff; color: var(--ink); border-color: #fff; }
.cover { border-radius: 10px; box-shadow: 0 6px 18px rgba(31,27,46,.18); object-fit: cover; background: #ddd; }
.head { display: flex; gap: 26px; align-items: center; margin-bottom: 16px; }
.avatar { width: 150px; height: 150px; border-radius: 50%; display: grid; place-items: center; font-size: 54px;
          font-weight: 800; color: #fff; background: linear-gradient(135deg, #7b5cff, #c13cf0); }
.cards { display: grid; grid-template-columns: repeat(auto-fill, minmax(140px, 1fr)); gap: 18px; }
.card { position: relative; display: flex; flex-direction: column; gap: 2px; }
.card .cover { width: 100%; height: auto; aspect-ratio: 1; }
.card .name { font-weight: 700; margin-top: 6px; overflow: hidden; text-overflow: ellipsis; white-space: nowrap; }
.card .sub { color: var(--soft); font-size: 13px; }
.cardplay { position: absolute; right: 10px; top: 10px; width: 38px; height: 38px; border-radius: 50%; padding: 0;
            justify-content: center; background: var(--brand); color: #fff; border: 0; opacity: 0; transition: opacity .15s; }
.card:hover .cardplay { opacity: 1; }
.tools { display: flex; gap: 6px; align-items: center; margin: 8px 0; flex-wrap: wrap; }
.tools label { margin-right: 6px; color: var(--soft); display: flex; gap: 4px; align-items: center; }
.tools button { padding: 5px 10px; font-size: 13px; }
table.songs { width: 100%; border-collapse: collapse; background: var(--card); border-radius: 12px; overflow: hidden;
              box-shadow: 0 1px 0 var(--line); }
.songs th { text-align: left; font-size: 12px; color: var(--soft); font-weight: 600; padding: 8px 10px;
            border-bottom: 1px solid var(--line); }
.songs td { padding: 7px 10px; border-bottom: 1px solid #f1eff6; vertical-align: middle; }
.songs tr:last-child td { border-bottom: 0; }
.songs tbody tr:hover { background: #f8f6ff; }
.songs .chk { width: 34px; } .songs .rank { width: 46px; text-align: center; font-weight: 800; color: var(--brand); }
.songs .time { width: 56px; color: var(--soft); } .songs .act { width: 168px; text-align: right; white-space: nowrap; }
.songs .title { display: flex; align-items: center; gap: 10px; font-weight: 600; }
.songs .track { width: 22px; color: var(--soft); text-align: right; font-weight: 500; }
.thumb { border-radius: 6px; width: 40px; height: 40px; object-fit: cover; }
.icon { padding: 4px 8px; margin-left: 2px; font-size: 12px; border-radius: 6px; }
.icon.play { color: var(--brand); }
.badge { display: inline-block; margin-left: 6px; padding: 0 6px; border-radius: 9px; font-size: 11px; font-weight: 700;
         color: var(--brand); background: var(--brand-soft); vertical-align: middle; }
.badge.adult { color: #fff; background: var(--warn); border-radius: 50%; padding: 0 5px; }
.badge.off { color: #8a8599; background: #eeedf2; }
.lyrics { background: var(--card); padding: 18px 22px; border-radius: 12px; color: #3d3850; line-height: 2; }
.panel { background: var(--card); border: 1px solid var(--line); border-radius: 14px; padding: 26px 28px; }
.panel.narrow { max-width: 420px; margin: 10px auto; }
.panel label, form label { display: block; margin: 12px 0 4px; font-weight: 600; font-size: 13px; }
label.inline { display: flex; gap: 8px; align-items: center; margin: 0; }
input, textarea, select { font: inherit; }
.panel input, .panel textarea { display: block; width: 100%; margin-top: 4px; padding: 9px 12px; border: 1px solid var(--line);
                                border-radius: 8px; background: #fbfaff; }
.panel input:focus, .panel textarea:focus { outline: 2px solid var(--brand-soft); border-color: var(--brand); }
select { padding: 6px 10px; border: 1px solid var(--line); border-radius: 8px; background: #fff; }
.error { color: var(--warn); min-height: 1.4em; margin: 8px 0; font-weight: 600; }
.provider { width: 56px; height: 56px; border-radius: 14px; display: grid; place-items: center; font-size: 11px;
            font-weight: 800; color: #fff; margin-bottom: 8px; }
.provider.facebook { background: #1877f2; } .provider.twitter { background: #1d9bf0; }
.provider.talk { background: #fee500; color: #3c1e1e; }
#check-image { display: block; margin: 8px 0; border-radius: 8px; border: 1px solid var(--line); }
.shared { display: flex; gap: 12px; align-items: center; margin: 12px 0; }
.chips { display: flex; flex-wrap: wrap; gap: 8px; padding: 0; list-style: none; }
.chips a { display: inline-block; padding: 5px 14px; border-radius: 16px; background: #fff; border: 1px solid var(--line); }
.empty { padding: 40px; text-align: center; color: var(--soft); background: var(--card); border-radius: 12px; }
dl dt { font-weight: 700; margin-top: 12px; } dl dd { margin: 4px 0 0; color: var(--soft); }
.terms li { margin: 10px 0; }
footer { text-align: center; color: var(--soft); font-size: 12px; padding: 20px; border-top: 1px solid var(--line); }
#toast { position: fixed; left: 50%; bottom: 28px; transform: translateX(-50%) translateY(20px); opacity: 0;
         background: rgba(31,27,46,.92); color: #fff; padding: 10px 20px; border-radius: 22px; pointer-events: none;
         transition: all .2s; font-weight: 600; }
#toast.show { opacity: 1; transform: translateX(-50%); }
)CSS";

// Runs once and talks to the player both ways. app() passes a code and text to
// window.external.fnGoApp and only shows a toast outside the player. window.fnGoMenu takes codes
// from the player and either opens pages or signs the header in or out. One document click
// listener dispatches on data- attributes. Selection buttons read the checked boxes in the table
// right after their .tools row, joining ids with ';' for the player and ',' for URLs. localStorage
// keeps the shown member id and a deduplicated cart trimmed to the last 100 ids.
const char* const kScript = R"JS((function () {
  'use strict';
  var MEMBER = 'zemyo.member', CART = 'zemyo.cart';

  function inPlayer() { return !!(window.external && typeof window.external.fnGoApp === 'function'); }
  // Asks the player to do something; false (with a word to the member) outside the player.
  function app(code, data) {
    if (!inPlayer()) { toast('제묘뮤직 PC 플레이어에서 이용할 수 있습니다.'); return false; }
    window.external.fnGoApp(String(code), data == null ? '' : String(data));
    return true;
  }
  function toast(text) {
    var t = document.getElementById('toast');
    if (!t) return;
    t.textContent = text;
    t.className = 'show';
    clearTimeout(toast.timer);
    toast.timer = setTimeout(function () { t.className = ''; }, 2500);
  }
  function load(key, fallback) {
    try { var v = localStorage.getItem(key); return v ? JSON.parse(v) : fallback; } catch (e) { return fallback; }
  }
  function save(key, value) {
    try { if (value == null) localStorage.removeItem(key); else localStorage.setItem(key, JSON.stringify(value)); } catch (e) {}
  }
  function go(path) { location.href = path; }
  function enc(text) { return encodeURIComponent(text); }
  function form(fields) {
    return Object.keys(fields).map(function (k) { return enc(k) + '=' + enc(fields[k]); }).join('&');
  }

  function renderMember() {
    var box = document.getElementById('member');
    if (!box) return;
    var m = load(MEMBER, null);
    box.textContent = '';
    function add(tag, cls, text, code) {
      var e = document.createElement(tag);
      e.className = cls;
      e.textContent = text;
      if (code) e.setAttribute('data-app', code);
      box.appendChild(e);
    }
    if (m && m.id) {
      add('span', 'who', m.id + '님');
      add('button', 'link', '로그아웃', '213');
    } else {
      add('button', 'link', '로그인', '20');
    }
  }
  function signedIn(text) {
    var d = {};
    try { d = JSON.parse(text) || {}; } catch (e) {}
    // Only what the header shows is kept; the session itself stays in the player.
    var id = d.MemId || d.MemUno || '회원';
    save(MEMBER, { id: String(id) });
    renderMember();
    toast(id + '님, 환영합니다.');
    if (/^\/pcplayer\/login/.test(location.pathname)) setTimeout(function () { go('/pcplayer'); }, 900);
  }
  function signedOut() {
    save(MEMBER, null);
    renderMember();
  }

  function tableAfter(button) {
    var tools = button.closest('.tools');
    return tools ? tools.nextElementSibling : null;
  }
  function checkedIn(table) {
    if (!table) return [];
    return Array.prototype.map.call(table.querySelectorAll('tbody input[type=checkbox]:checked'),
                                    function (i) { return i.value; });
  }
  function addToCart(ids) {
    var cart = load(CART, []);
    ids.forEach(function (id) { if (cart.indexOf(id) < 0) cart.push(id); });
    save(CART, cart.slice(-100));
    toast('장바구니에 ' + ids.length + '곡을 담았습니다.');
  }

  document.addEventListener('click', function (e) {
    var b = e.target.closest('button, a');
    if (!b || b.disabled) return;
    var ids;
    if (b.hasAttribute('data-app')) {
      e.preventDefault();
      var code = b.getAttribute('data-app');
      if (code === '213') signedOut();
      if (app(code, b.getAttribute('data-ids') || '')) {
        if (code === '31') toast('재생합니다.');
        else if (code === '32') toast('재생목록에 담았습니다.');
      }
    } else if (b.hasAttribute('data-app-selected')) {
      ids = checkedIn(tableAfter(b));
      if (!ids.length) return toast('곡을 선택해 주세요.');
      if (app(b.getAttribute('data-app-selected'), ids.join(';')))
        toast(ids.length + '곡을 ' + (b.getAttribute('data-app-selected') === '31' ? '재생합니다.' : '담았습니다.'));
    } else if (b.hasAttribute('data-buy-selected')) {
      ids = checkedIn(tableAfter(b));
      if (!ids.length) return toast('곡을 선택해 주세요.');
      go('/pcplayer/purchase?ids=' + enc(ids.join(',')));
    } else if (b.hasAttribute('data-cart-selected')) {
      ids = checkedIn(tableAfter(b));
      if (!ids.length) return toast('곡을 선택해 주세요.');
      addToCart(ids);
    } else if (b.hasAttribute('data-cart')) {
      addToCart([b.getAttribute('data-cart')]);
    } else if (b.hasAttribute('data-cart-clear')) {
      save(CART, []);
      go('/pcplayer/cart?ids=');
    } else if (b.hasAttribute('data-copy')) {
      var input = document.getElementById(b.getAttribute('data-copy'));
      input.select();
      try { document.execCommand('copy'); toast('링크를 복사했습니다.'); } catch (x) { toast('링크를 선택했습니다.'); }
    }
  });
  document.addEventListener('change', function (e) {
    if (!e.target.classList.contains('all')) return;
    var table = tableAfter(e.target);
    if (!table) return;
    Array.prototype.forEach.call(table.querySelectorAll('tbody input[type=checkbox]:not(:disabled)'),
                                 function (i) { i.checked = e.target.checked; });
  });

  function setupLogin(f) {
    var error = document.getElementById('login-error');
    f.addEventListener('submit', function (e) {
      e.preventDefault();
      error.textContent = '';
      var body = form({ provider: f.getAttribute('data-provider'), id: f.elements.id.value,
                        password: f.elements.password.value });
      fetch('/pcplayer/login/ticket', { method: 'POST', body: body,
                                         headers: { 'Content-Type': 'application/x-www-form-urlencoded' } })
        .then(function (r) { return r.json(); })
        .then(function (t) {
          if (t.error) { error.textContent = t.error; return; }
          if (app('207', [t.uxt, t.uxn, t.uxd].join('^'))) toast('로그인 중입니다...');
        })
        .catch(function () { error.textContent = '잠시 후 다시 시도해 주세요.'; });
    });
  }
  function setupCheck(f) {
    var error = document.getElementById('check-error'), image = document.getElementById('check-image');
    var challenge = f.getAttribute('data-challenge');
    f.addEventListener('submit', function (e) {
      e.preventDefault();
      var answer = f.elements.answer.value;
      fetch('/pcplayer/check/answer', { method: 'POST', body: form({ c: challenge, a: answer }),
                                         headers: { 'Content-Type': 'application/x-www-form-urlencoded' } })
        .then(function (r) { return r.json(); })
        .then(function (r) {
          f.elements.answer.value = '';
          if (r.result === 'pass') {
            error.textContent = '';
            app('219', '');
            f.innerHTML = '<p class="lead">확인되었습니다. 음악을 계속 들으실 수 있습니다.</p>';
          } else if (r.result === 'fail') {
            signedOut();
            app('224', '');
            f.innerHTML = '<p class="error">보안 문자를 5회 잘못 입력하여 로그아웃되었습니다.</p>';
          } else {
            error.textContent = '보안 문자가 맞지 않습니다. (남은 횟수 ' + r.left + '회)';
            image.src = '/pcplayer/check/image?c=' + enc(challenge) + '&t=' + Date.now();
          }
        })
        .catch(function () { error.textContent = '잠시 후 다시 시도해 주세요.'; });
    });
  }
  function setupPurchase(f) {
    f.addEventListener('submit', function (e) {
      e.preventDefault();
      var bit = f.elements.bit.value;
      var ids = checkedIn(f.querySelector('table'));
      if (!ids.length) return toast('다운로드할 곡을 선택해 주세요.');
      app('34', ids.map(function (id) { return id + '^' + bit; }).join(';'));
    });
  }

  // The player calls this with a code and a text.
  window.fnGoMenu = function (code, data) {
    code = String(code);
    data = data == null ? '' : String(data);
    switch (code) {
      case '05': go('/pcplayer/album?id=' + enc(data)); break;
      case '06': go('/pcplayer/song?id=' + enc(data)); break;
      case '07': go('/pcplayer/artist?id=' + enc(data)); break;
      case '11': case '12': go('/pcplayer/help?page=' + code); break;
      case '203': go('/pcplayer/cart'); break;
      case '204': go('/pcplayer/purchase?ids=' + enc(data)); break;
      case '205': signedIn(data); break;
      case '206': go('/pcplayer/login?provider=' + enc(data)); break;
      case '208': go('/pcplayer/adult'); break;
      case '212': go('/pcplayer/share?d=' + enc(data)); break;
      case '213':
        // Also said at a start that signed nobody in: a word only where a member was shown.
        if (load(MEMBER, null)) toast('로그아웃되었습니다.');
        signedOut();
        break;
      case '216': window.zemyo.lastStream = data; break;
      case '217': toast('제묘뮤직 PC 플레이어를 설치해 주셔서 감사합니다!'); break;
      case '218': go('/pcplayer/help?page=' + enc(data)); break;
      case '221': go('/pcplayer/check?cnt=' + enc(data)); break;
    }
    return true;
  };
  window.zemyo = { app: app, toast: toast, lastStream: '' };

  document.addEventListener('DOMContentLoaded', function () {
    renderMember();
    if (location.pathname === '/pcplayer/cart' && location.search.indexOf('ids=') < 0) {
      var cart = load(CART, []);
      if (cart.length) location.replace('/pcplayer/cart?ids=' + enc(cart.join(',')));
    }
    var f;
    if ((f = document.getElementById('login'))) setupLogin(f);
    if ((f = document.getElementById('check'))) setupCheck(f);
    if ((f = document.getElementById('purchase'))) setupPurchase(f);
  });
})();
)JS";

}  // namespace service::web
