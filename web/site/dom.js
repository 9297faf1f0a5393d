// Building the panels' elements: el(tag, attributes, ...children), where
// 'class' and 'text' set the class and the text, data-, aria-, for and role
// are attributes and the rest properties; section(title, ...) is a titled
// group of the panel.

export function el(tag, attrs = {}, ...children) {
  const e = document.createElement(tag);
  for (const [k, v] of Object.entries(attrs)) {
    if (k === 'class') e.className = v;
    else if (k === 'text') e.textContent = v;
    else if (k.startsWith('data-') || k.startsWith('aria-') || k === 'for' || k === 'role')
      e.setAttribute(k, v);
    else e[k] = v;
  }
  for (const c of children) e.append(c);
  return e;
}

export function section(title, ...children) {
  return el('fieldset', { class: 'group' }, el('legend', { text: title }), ...children);
}
