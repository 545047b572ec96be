/* sample.c: indented with blanks only, as many editors leave it.   
   A "quote" in a comment opens no string.                          */
#include <stdio.h>

int main(void)
{
        int count = 0;          /* blanks before a comment */
        const char *msg = "keep        these blanks";   

        for (int i = 0; i < 3; i++) {
                count += i;     
        }
        printf("%s %d\n", msg, count);
        return 0;
}
