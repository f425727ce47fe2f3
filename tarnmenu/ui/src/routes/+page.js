// The index page is prerendered into the one page shell of the front end.
export const prerender = true;
